#pragma once
// One media track's raw buffers handed to everyone who takes them (the peers that send it, video
// views, level meters), and its end told to those who listen. Buffers come on streaming threads.

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtc.hpp"

namespace lumo::platform::rtc {

class TrackHub : public std::enable_shared_from_this<TrackHub> {
public:
    using Sink = std::function<void(GstBuffer* buffer, GstCaps* caps)>;

    TrackHub(TrackInfo info, TrackEvents events) : info_(std::move(info)), events_(std::move(events)) {}

    const TrackInfo& info() const { return info_; }
    bool ended() const { return ended_; }

    // Streaming thread: hands the buffer (borrowed) to every sink, outside the lock.
    void publish(GstBuffer* buffer, GstCaps* caps);
    std::uint64_t addSink(Sink sink);
    void removeSink(std::uint64_t id);
    // Once: drops the sinks and tells the track's listener.
    void end();

private:
    TrackInfo info_;
    TrackEvents events_;
    std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<Sink>> sinks_;
    std::uint64_t nextSink_ = 1;
    std::atomic<bool> ended_{false};
};

// Removes its sink when destroyed, whether or not the hub still exists.
class HubSubscription : public Subscription {
public:
    HubSubscription(std::weak_ptr<TrackHub> hub, std::uint64_t id) : hub_(std::move(hub)), id_(id) {}
    ~HubSubscription() override {
        if (auto hub = hub_.lock()) hub->removeSink(id_);
    }
    HubSubscription(const HubSubscription&) = delete;
    HubSubscription& operator=(const HubSubscription&) = delete;

private:
    std::weak_ptr<TrackHub> hub_;
    std::uint64_t id_;
};

}  // namespace lumo::platform::rtc
