/*
 * Turns push records into encoded frames and hands them to the hub, after storing those that must
 * survive a user being offline. notify handles one user's event and deliverMessage a chat message
 * with many receivers; both write to the store before they send, so an exception from the store
 * means nothing went out live.
 */
#include "app/notifier.hpp"

#include <algorithm>

#include "push/frame.hpp"
#include "util/clock.hpp"

namespace lumo::app {

namespace {

push::model::Message messageOf(const store::PushRecord& r) {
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
    return m;
}

// Must compare every field messageOf copies except the receiver. A field added there but not here
// would let records that differ in it share one template, and some users would get another
// record's value.
bool sameButReceiver(const store::PushRecord& a, const store::PushRecord& b) {
    return a.id == b.id && a.timestamp == b.timestamp && a.action == b.action && a.sender == b.sender &&
           a.extra == b.extra && a.format == b.format && a.title == b.title && a.content == b.content;
}

}  // namespace

push::FramePtr messageFrame(const store::PushRecord& r) {
    return std::make_shared<const std::string>(push::encodeMessage(messageOf(r)));
}

store::PushRecord Notifier::notify(store::Id userId, store::PushRecord record, const Options& options) {
    // Zero stands for "not set" in both fields. They are filled before storing and sending, so the
    // offline entry, the live frame and the returned record agree.
    if (record.id == 0) record.id = store_.nextId();
    if (record.timestamp == 0) record.timestamp = util::nowMs();
    if (!options.onlyDevice.empty()) {
        // An offline entry is the user's, not one device's: a frame meant for one
        // device alone is live only.
        hub_.sendToDevice(userId, options.onlyDevice, messageFrame(record));
        return record;
    }
    if (!options.transient) store_.enqueue({{userId, record}});
    sendLive(userId, record, options.exceptDevice);
    return record;
}

void Notifier::deliverMessage(const store::ChatMessage& message, const std::vector<store::InboxEntry>& entries) {
    store_.saveMessage(message, entries);
    // The members' records differ only in their receiver: one encoding serves them
    // all, and the sender's own copy has one of its own.
    std::vector<std::pair<const store::PushRecord*, push::MessageTemplate>> templates;
    // The templates point into `entries`, which outlives them. A message to three members plus the
    // sender's own copy typically needs two templates but still four frames, one per entry.
    std::vector<push::Delivery> deliveries;
    deliveries.reserve(entries.size());
    for (const auto& entry : entries) {
        // A linear search suits the few distinct records expected. `known` is reassigned from
        // insert because growing the vector invalidates older iterators.
        auto known = std::find_if(templates.begin(), templates.end(),
                                  [&](const auto& t) { return sameButReceiver(*t.first, entry.record); });
        if (known == templates.end())
            known = templates.insert(templates.end(), {&entry.record, push::MessageTemplate(messageOf(entry.record))});
        deliveries.push_back({entry.userId,
                              std::make_shared<const std::string>(known->second.frameFor(entry.record.receiver)),
                              entry.exceptDevice});
    }
    hub_.sendToUsers(deliveries);
}

// Sends the record as it stands: nothing is stored, and a zero id or timestamp is not filled in as
// notify does.
void Notifier::sendLive(store::Id userId, const store::PushRecord& record, const std::string& exceptDevice) {
    hub_.sendToUser(userId, messageFrame(record), exceptDevice);
}

}  // namespace lumo::app
