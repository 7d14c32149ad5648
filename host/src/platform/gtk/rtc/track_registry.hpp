#pragma once
// The engine's tracks by id, local and remote, shared with its peers (which may outlive the calls
// that made them by a moment on a streaming thread).

#include <gst/gst.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gtk/rtc/task_thread.hpp"
#include "platform/gtk/rtc/track_hub.hpp"

namespace lumo::platform::rtc {

class TrackRegistry {
public:
    explicit TrackRegistry(bool testMedia) : testMedia_(testMedia) {}

    bool testMedia() const { return testMedia_; }
    std::string newTrackId() { return "track-" + std::to_string(++lastTrack_); }
    std::string newSenderId() { return "sender-" + std::to_string(++lastSender_); }

    void add(std::shared_ptr<TrackHub> hub);
    void remove(const std::string& id);
    // Nothing for an unknown or ended track.
    std::shared_ptr<TrackHub> find(const std::string& id);

    // Where remote audio plays: the sound server, or a sink that only keeps time when none is reachable
    // (headless tests), so that the rest of the call behaves the same.
    GstElement* makeAudioSink();
    // Recalculates a pipeline's latency off the streaming thread that found it changed.
    void recalculateLatency(GstElement* pipeline);

private:
    bool testMedia_;
    std::atomic<unsigned> lastTrack_{0};
    std::atomic<unsigned> lastSender_{0};
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<TrackHub>, std::less<>> hubs_;
    std::once_flag soundServerProbe_;
    bool soundServer_ = false;
    TaskThread tasks_;
};

}  // namespace lumo::platform::rtc
