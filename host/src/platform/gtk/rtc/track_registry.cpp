/*
 * Keeps the hubs by id under one mutex and offers two pipeline services beside them: audio sink
 * creation and deferred latency recalculation. A hub that has ended may still be in the map, but
 * find treats it as absent.
 */
#include "platform/gtk/rtc/track_registry.hpp"

namespace lumo::platform::rtc {

void TrackRegistry::add(std::shared_ptr<TrackHub> hub) {
    std::lock_guard lock(mutex_);
    // The move is just a cast until the assignment runs, so the id can still be read from hub
    // here. An equal id replaces the earlier hub.
    hubs_[hub->info().id] = std::move(hub);
}

void TrackRegistry::remove(const std::string& id) {
    std::shared_ptr<TrackHub> removed;  // released outside the lock
    std::lock_guard lock(mutex_);
    if (auto it = hubs_.find(id); it != hubs_.end()) {
        removed = std::move(it->second);
        hubs_.erase(it);
    }
}

std::shared_ptr<TrackHub> TrackRegistry::find(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = hubs_.find(id);
    if (it == hubs_.end() || it->second->ended()) return nullptr;
    return it->second;
}

void TrackRegistry::recalculateLatency(GstElement* pipeline) {
    // This reference keeps the pipeline alive until the task has run, and the task gives it back.
    auto* held = GST_ELEMENT(gst_object_ref(pipeline));
    tasks_.post([held] {
        gst_bin_recalculate_latency(GST_BIN(held));
        gst_object_unref(held);
    });
}

GstElement* TrackRegistry::makeAudioSink() {
    // The probe runs once per registry, and later calls reuse its answer. Reaching READY makes
    // pulsesink connect to the server, so success shows that one is reachable.
    std::call_once(soundServerProbe_, [this] {
        GstElement* probe = gst_element_factory_make("pulsesink", nullptr);
        if (probe == nullptr) return;
        gst_object_ref_sink(probe);
        soundServer_ = gst_element_set_state(probe, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
        gst_element_set_state(probe, GST_STATE_NULL);
        gst_object_unref(probe);
    });
    if (soundServer_) return gst_element_factory_make("pulsesink", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

}  // namespace lumo::platform::rtc
