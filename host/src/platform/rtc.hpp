#pragma once
// Calls: the WebRTC engine behind app pages' RTCPeerConnection, the capture devices and the frames
// that native video views show. Callbacks may come on any thread; none of them may block.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo::platform {

struct IceServer {
    std::vector<std::string> urls;  // stun:, turn: and turns: URLs
    std::string username;
    std::string credential;
};

struct RtcConfiguration {
    std::vector<IceServer> iceServers;
    bool relayOnly = false;  // iceTransportPolicy "relay"
};

struct MediaDevice {
    std::string deviceId;
    std::string kind;  // audioinput, videoinput, audiooutput
    std::string label;
};

struct TrackInfo {
    std::string id;
    std::string kind;  // audio, video
    std::string label;
    std::string deviceId;
};

// What to capture: nothing, the default device, or the device with this id.
struct MediaChoice {
    bool wanted = false;
    std::string deviceId;  // empty: the default device
};

struct MediaRequest {
    MediaChoice audio;
    MediaChoice video;
};

struct SessionDescription {
    std::string type;  // offer, answer, rollback
    std::string sdp;
};

struct IceCandidate {
    std::string candidate;
    std::optional<std::string> sdpMid;
    std::optional<int> sdpMLineIndex;
};

// The values of RTCPeerConnection's signalingState, connectionState, iceConnectionState, iceGatheringState.
struct PeerStates {
    std::string signaling = "stable";
    std::string connection = "new";
    std::string iceConnection = "new";
    std::string iceGathering = "new";
    bool operator==(const PeerStates&) const = default;
};

struct DescriptionOutcome {
    PeerStates states;
    std::string localSdp;
    std::string remoteSdp;
};

struct RtpStats {
    std::string id;
    std::string type;      // inbound-rtp, outbound-rtp
    std::string kind;      // audio, video
    double timestamp = 0;  // ms since the epoch
    std::optional<std::uint64_t> bytesSent;
    std::optional<std::uint64_t> packetsSent;
    std::optional<std::uint64_t> bytesReceived;
    std::optional<std::uint64_t> packetsReceived;
    std::optional<std::uint64_t> framesDecoded;
    std::optional<double> audioLevel;
};

// The answer of an engine operation: a value, or the text of why it failed (shown to the page).
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::string error;
    static Outcome ok(T v) { return {std::move(v), {}}; }
    static Outcome failed(std::string why) { return {std::nullopt, std::move(why)}; }
};

struct Nothing {};

template <typename T>
using Done = std::function<void(Outcome<T>)>;

// Events of one peer connection; they stop when it is destroyed.
struct PeerEvents {
    std::function<void(std::optional<IceCandidate>)> onIceCandidate;  // nullopt: gathering is complete
    std::function<void(const TrackInfo& track, const std::vector<std::string>& streamIds)> onTrack;
    std::function<void(const PeerStates&)> onStates;
};

// One RTCPeerConnection. Destroying it closes it and ends its remote tracks.
class PeerConnection {
public:
    virtual ~PeerConnection() = default;
    // The sender's id; throws PlatformError when the track is unknown or ended.
    virtual std::string addTrack(const std::string& trackId, const std::string& streamId) = 0;
    // An empty trackId sends nothing from now on; throws PlatformError.
    virtual void replaceTrack(const std::string& senderId, const std::string& trackId) = 0;
    virtual void createOffer(Done<SessionDescription> done) = 0;
    virtual void createAnswer(Done<SessionDescription> done) = 0;
    virtual void setLocalDescription(const SessionDescription& description, Done<DescriptionOutcome> done) = 0;
    virtual void setRemoteDescription(const SessionDescription& description, Done<DescriptionOutcome> done) = 0;
    virtual void addIceCandidate(const IceCandidate& candidate, Done<Nothing> done) = 0;
    virtual void stats(Done<std::vector<RtpStats>> done) = 0;
    virtual PeerStates states() const = 0;
};

// One decoded video frame, packed RGBA rows (stride = 4 * width). One without pixels (width 0) turns
// the views of its track black: an engine sends it when the track ends.
struct VideoFrame {
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> rgba;
};

// Stops the frames or levels when destroyed.
class Subscription {
public:
    virtual ~Subscription() = default;
};

struct TrackEvents {
    std::function<void(const std::string& trackId)> onEnded;
};

class RtcEngine {
public:
    virtual ~RtcEngine() = default;
    virtual std::vector<MediaDevice> devices() = 0;
    // Starts capturing; throws PlatformError naming the device that could not be opened.
    virtual std::vector<TrackInfo> openMedia(const MediaRequest& request, TrackEvents events) = 0;
    // Throw PlatformError for an unknown track.
    virtual void setTrackEnabled(const std::string& trackId, bool enabled) = 0;
    virtual void stopTrack(const std::string& trackId) = 0;
    virtual std::unique_ptr<PeerConnection> createPeer(const RtcConfiguration& configuration, PeerEvents events,
                                                       TrackEvents remoteTracks) = 0;
    // Frames of a local or remote video track as they come; throws PlatformError for an unknown track.
    virtual std::unique_ptr<Subscription> watchVideo(const std::string& trackId,
                                                     std::function<void(const VideoFrame&)> onFrame) = 0;
    // The loudest sample (0–1) of each period of about 100 ms of an audio track; throws PlatformError.
    virtual std::unique_ptr<Subscription> watchLevel(const std::string& trackId,
                                                     std::function<void(double)> onLevel) = 0;
};

struct PageRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PageRect&) const = default;
};

// Where a native video view sits in its window, in CSS pixels of the page's viewport.
struct VideoPlacement {
    std::string windowLabel;
    std::string trackId;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    bool mirror = false;
    bool cover = true;  // fill the rectangle and crop; false: fit inside it
    // Parts of the page that stay visible above the view (its buttons over the video), same coordinates.
    std::vector<PageRect> holes;
};

}  // namespace lumo::platform
