/*
 * Opens microphones, cameras or test sources as capture tracks and lets peers and watchers reach
 * them by track id. The engine owns the captures in a map guarded by mutex_, while their hubs also
 * go into a registry shared with the peers it creates. Watchers attach a sink to a hub found in
 * that registry, so a track has to be opened before it can be watched. Stopping a track takes it
 * out of both places.
 */
#include "platform/gtk/rtc/gst_rtc_engine.hpp"

#include <cstdlib>
#include <cstring>

#include "platform/gtk/rtc/device_list.hpp"
#include "platform/gtk/rtc/gst_peer.hpp"
#include "platform/gtk/rtc/media_frames.hpp"
#include "platform/platform.hpp"

namespace lumo::platform::rtc {

// Only the exact value "1" turns test media on; an unset variable or "true" leaves it off.
EngineOptions engineOptionsFromEnvironment() {
    const char* test = std::getenv("LUMO_RTC_TEST_MEDIA");
    return {.testMedia = test != nullptr && std::strcmp(test, "1") == 0};
}

GstRtcEngine::GstRtcEngine(EngineOptions options) : tracks_(std::make_shared<TrackRegistry>(options.testMedia)) {
    ensureGstInitialised();
    // The lookup needs GStreamer initialised first; the factory it returns serves only as proof
    // that the plugin exists.
    if (GstElementFactory* webrtc = gst_element_factory_find("webrtcbin")) {
        gst_object_unref(webrtc);
    } else {
        throw PlatformError("通话引擎不可用：缺少 GStreamer 的 webrtcbin（gstreamer1.0-plugins-bad）");
    }
}

GstRtcEngine::~GstRtcEngine() {
    std::map<std::string, std::unique_ptr<CaptureTrack>> captures;
    {
        // Swapping the map out lets the captures be destroyed after the lock is released, as in
        // stopTrack.
        std::lock_guard lock(mutex_);
        captures.swap(captures_);
    }
}

std::vector<MediaDevice> GstRtcEngine::devices() { return listDevices(tracks_->testMedia()); }

std::unique_ptr<CaptureTrack> GstRtcEngine::open(const std::string& kind, const MediaChoice& choice,
                                                 const TrackEvents& events) {
    std::string label = kind == "audio" ? "麦克风" : "摄像头";
    std::string deviceId = choice.deviceId;
    const auto known = devices();
    const std::string deviceKind = kind == "audio" ? "audioinput" : "videoinput";
    for (const auto& device : known) {
        // Without an id the first device of the right kind wins; with one, only the id is
        // compared. An id that matches nothing keeps the generic label and is still passed on.
        const bool chosen = deviceId.empty() ? device.kind == deviceKind : device.deviceId == deviceId;
        if (!chosen) continue;
        label = device.label;
        if (deviceId.empty() && tracks_->testMedia()) deviceId = device.deviceId;
        break;
    }
    auto hub = std::make_shared<TrackHub>(
        TrackInfo{.id = tracks_->newTrackId(), .kind = kind, .label = label, .deviceId = deviceId}, events);
    GstElement* source = makeCaptureSource(kind, choice.deviceId, tracks_->testMedia());
    return std::make_unique<CaptureTrack>(std::move(hub), source, tracks_->testMedia());
}

std::vector<TrackInfo> GstRtcEngine::openMedia(const MediaRequest& request, TrackEvents events) {
    // Both captures open before either is registered: if the video throws, the audio capture is
    // destroyed with this vector and no track is left behind.
    std::vector<std::unique_ptr<CaptureTrack>> opened;
    if (request.audio.wanted) opened.push_back(open("audio", request.audio, events));
    if (request.video.wanted) opened.push_back(open("video", request.video, events));
    std::vector<TrackInfo> tracks;
    std::lock_guard lock(mutex_);
    for (auto& capture : opened) {
        // The info and the hub are read before the move below empties capture.
        tracks.push_back(capture->hub()->info());
        tracks_->add(capture->hub());
        captures_.emplace(capture->hub()->info().id, std::move(capture));
    }
    return tracks;
}

void GstRtcEngine::setTrackEnabled(const std::string& trackId, bool enabled) {
    std::lock_guard lock(mutex_);
    auto it = captures_.find(trackId);
    if (it == captures_.end()) throw PlatformError("找不到媒体轨道：" + trackId);
    it->second->setEnabled(enabled);
}

void GstRtcEngine::stopTrack(const std::string& trackId) {
    std::unique_ptr<CaptureTrack> stopped;
    {
        std::lock_guard lock(mutex_);
        auto it = captures_.find(trackId);
        if (it == captures_.end()) throw PlatformError("找不到媒体轨道：" + trackId);
        stopped = std::move(it->second);
        captures_.erase(it);
    }
    // Removed from the registry before the capture ends, so lookups no longer find a track that is
    // ending.
    tracks_->remove(trackId);
    stopped.reset();  // ends the track: its listeners hear of it now, outside the lock
}

std::unique_ptr<PeerConnection> GstRtcEngine::createPeer(const RtcConfiguration& configuration, PeerEvents events,
                                                         TrackEvents remoteTracks) {
    return std::make_unique<GstPeer>(tracks_, configuration, std::move(events), std::move(remoteTracks));
}

std::shared_ptr<TrackHub> GstRtcEngine::hubOf(const std::string& trackId, const char* kind) {
    auto hub = tracks_->find(trackId);
    // A track of the wrong kind fails just like an unknown id, for example an audio id given to
    // watchVideo.
    if (!hub || hub->info().kind != kind) throw PlatformError("找不到媒体轨道：" + trackId);
    return hub;
}

std::unique_ptr<Subscription> GstRtcEngine::watchVideo(const std::string& trackId,
                                                       std::function<void(const VideoFrame&)> onFrame) {
    auto hub = hubOf(trackId, "video");
    const auto id = hub->addSink([onFrame = std::move(onFrame)](GstBuffer* buffer, GstCaps* caps) {
        // A buffer that yields no frame is skipped and onFrame is not called.
        if (auto frame = toRgbaFrame(buffer, caps)) onFrame(*frame);
    });
    return std::make_unique<HubSubscription>(hub, id);
}

std::unique_ptr<Subscription> GstRtcEngine::watchLevel(const std::string& trackId,
                                                       std::function<void(double)> onLevel) {
    auto hub = hubOf(trackId, "audio");
    // The sink's closure keeps the meter alive, so one meter sees all the buffers of this
    // subscription.
    auto meter = std::make_shared<PeakMeter>(std::move(onLevel));
    const auto id = hub->addSink([meter](GstBuffer* buffer, GstCaps*) { meter->add(buffer); });
    return std::make_unique<HubSubscription>(hub, id);
}

}  // namespace lumo::platform::rtc
