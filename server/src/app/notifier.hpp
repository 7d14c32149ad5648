#pragma once

#include <string>
#include <vector>

#include "push/hub.hpp"
#include "store/store.hpp"

namespace lumo::app {

// Delivery of events: a service id, the offline list, then the live
// connections. Typing and forced sign-out are live only.
class Notifier {
public:
    Notifier(store::Store& store, push::Hub& hub) : store_(store), hub_(hub) {}

    struct Options {
        std::string exceptDevice;  // skip this device's connections (the sender's own)
        std::string onlyDevice;    // reach this device's connections only (live only: implies transient)
        bool transient = false;    // not kept in the offline list
    };

    // Assigns an id when the record has none; returns the record as sent.
    store::PushRecord notify(store::Id userId, store::PushRecord record, const Options& options);
    store::PushRecord notify(store::Id userId, store::PushRecord record) {
        return notify(userId, std::move(record), Options{});
    }

    // Stores the message and its deliveries in one step, then sends them live
    // (an entry's `exceptDevice` gets neither).
    void deliverMessage(const store::ChatMessage& message, const std::vector<store::InboxEntry>& entries);

    void sendLive(store::Id userId, const store::PushRecord& record, const std::string& exceptDevice = {});

private:
    store::Store& store_;
    push::Hub& hub_;
};

push::FramePtr messageFrame(const store::PushRecord& record);

}  // namespace lumo::app
