/*
 * Fans one track's buffers out to its sinks. The sink map is guarded by the mutex, but sinks run,
 * and are dropped at the end, without it, so a sink may add or remove sinks itself.
 */
#include "platform/gtk/rtc/track_hub.hpp"

namespace lumo::platform::rtc {

void TrackHub::publish(GstBuffer* buffer, GstCaps* caps) {
    // The shared pointers keep each sink alive through this round; one removed meanwhile can still
    // be called once more.
    std::vector<std::shared_ptr<Sink>> sinks;
    {
        std::lock_guard lock(mutex_);
        sinks.reserve(sinks_.size());
        for (const auto& [id, sink] : sinks_) sinks.push_back(sink);
    }
    for (const auto& sink : sinks) (*sink)(buffer, caps);
}

std::uint64_t TrackHub::addSink(Sink sink) {
    std::lock_guard lock(mutex_);
    const auto id = nextSink_++;
    sinks_.emplace(id, std::make_shared<Sink>(std::move(sink)));
    return id;
}

void TrackHub::removeSink(std::uint64_t id) {
    std::shared_ptr<Sink> removed;  // released outside the lock: it may own GStreamer objects
    std::lock_guard lock(mutex_);
    auto it = sinks_.find(id);
    if (it == sinks_.end()) return;
    removed = std::move(it->second);
    sinks_.erase(it);
}

void TrackHub::end() {
    // The exchange lets one caller through, even when several threads end the track together.
    if (ended_.exchange(true)) return;
    std::map<std::uint64_t, std::shared_ptr<Sink>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(sinks_);
    }
    dropped.clear();
    if (events_.onEnded) events_.onEnded(info_.id);
}

}  // namespace lumo::platform::rtc
