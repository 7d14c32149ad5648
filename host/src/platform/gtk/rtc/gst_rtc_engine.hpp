/*
 * Declares the engine that implements RtcEngine for the GTK host. Tracks are named by string id
 * throughout: openMedia hands out TrackInfo, and enabling, stopping and watching a track take its
 * id. Two stores back this up: a registry held by shared_ptr, and a map of capture tracks that the
 * engine alone owns. Copying is deleted, so neither store can end up split between two engines.
 */
#pragma once
// The host's WebRTC engine on GStreamer: capture tracks, webrtcbin peers, frames and levels of any track.

#include <map>
#include <memory>
#include <mutex>

#include "platform/gtk/rtc/capture.hpp"
#include "platform/gtk/rtc/track_registry.hpp"
#include "platform/rtc.hpp"

namespace lumo::platform::rtc {

struct EngineOptions {
    bool testMedia = false;  // test sources instead of the microphone and camera
};

class GstRtcEngine : public RtcEngine {
public:
    explicit GstRtcEngine(EngineOptions options);
    ~GstRtcEngine() override;
    GstRtcEngine(const GstRtcEngine&) = delete;
    GstRtcEngine& operator=(const GstRtcEngine&) = delete;

    std::vector<MediaDevice> devices() override;
    std::vector<TrackInfo> openMedia(const MediaRequest& request, TrackEvents events) override;
    void setTrackEnabled(const std::string& trackId, bool enabled) override;
    void stopTrack(const std::string& trackId) override;
    std::unique_ptr<PeerConnection> createPeer(const RtcConfiguration& configuration, PeerEvents events,
                                               TrackEvents remoteTracks) override;
    std::unique_ptr<Subscription> watchVideo(const std::string& trackId,
                                             std::function<void(const VideoFrame&)> onFrame) override;
    std::unique_ptr<Subscription> watchLevel(const std::string& trackId, std::function<void(double)> onLevel) override;

private:
    std::shared_ptr<TrackHub> hubOf(const std::string& trackId, const char* kind);
    std::unique_ptr<CaptureTrack> open(const std::string& kind, const MediaChoice& choice, const TrackEvents& events);

    // Shared ownership: the registry lives until its last holder lets go, which may be later than
    // the engine's own end.
    std::shared_ptr<TrackRegistry> tracks_;
    std::mutex mutex_;
    // Owning pointers, so erasing an entry destroys its capture track.
    std::map<std::string, std::unique_ptr<CaptureTrack>> captures_;
};

// Reads LUMO_RTC_TEST_MEDIA.
EngineOptions engineOptionsFromEnvironment();

}  // namespace lumo::platform::rtc
