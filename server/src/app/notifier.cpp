/*
 * Sends events to a user's live connections, storing them first unless they are transient. Single
 * events and chat messages are stored by different calls, but both end in sendLive, which encodes
 * the record as a push frame for the hub.
 */
#include "app/notifier.hpp"

#include "push/frame.hpp"
#include "util/clock.hpp"

namespace lumo::app {

push::FramePtr messageFrame(const store::PushRecord& r) {
    push::model::Message m;
    m.set_id(r.id);
    m.set_action(r.action);
    m.set_content(r.content);
    m.set_sender(r.sender);
    m.set_receiver(r.receiver);
    m.set_extra(r.extra);
    m.set_title(r.title);
    m.set_format(r.format);
    m.set_timestamp(r.timestamp);
    return std::make_shared<const std::string>(push::encodeMessage(m));
}

store::PushRecord Notifier::notify(store::Id userId, store::PushRecord record, const Options& options) {
    if (record.id == 0) record.id = store_.nextId();
    if (record.timestamp == 0) record.timestamp = util::nowMs();
    // Id and timestamp are filled in before this, so the stored copy and the live one carry the
    // same values.
    if (!options.transient) store_.enqueue({{userId, record}});
    sendLive(userId, record, options.exceptDevice);
    return record;
}

void Notifier::deliverMessage(const store::ChatMessage& message, const std::vector<store::InboxEntry>& entries) {
    // Saved before any send: if this throws, no device has seen the message.
    store_.saveMessage(message, entries);
    for (const auto& entry : entries) sendLive(entry.userId, entry.record, entry.exceptDevice);
}

void Notifier::sendLive(store::Id userId, const store::PushRecord& record, const std::string& exceptDevice) {
    hub_.sendToUser(userId, messageFrame(record), exceptDevice);
}

}  // namespace lumo::app
