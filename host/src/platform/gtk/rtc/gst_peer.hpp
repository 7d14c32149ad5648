#pragma once
// One peer connection on a webrtcbin in a pipeline of its own: senders encode a local track's raw
// buffers (Opus, VP8), remote streams are decoded, their audio played and their frames handed on.

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/gtk/rtc/gst_ref.hpp"
#include "platform/gtk/rtc/sdp_info.hpp"
#include "platform/gtk/rtc/track_registry.hpp"
#include "platform/rtc.hpp"

namespace lumo::platform::rtc {

// What arrived on one remote stream (webrtcbin 1.22 reports no inbound-rtp stats for bundled streams).
struct InboundCounters {
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::uint64_t> packets{0};
    std::atomic<std::uint64_t> framesDecoded{0};
    std::atomic<double> level{-1};
};

// Lets callbacks on streaming threads reach the peer only while it is open.
struct PeerGate {
    std::shared_mutex mutex;
    bool open = true;
};

class GstPeer : public PeerConnection {
public:
    GstPeer(std::shared_ptr<TrackRegistry> tracks, const RtcConfiguration& configuration, PeerEvents events,
            TrackEvents remoteTracks);
    // Must not run inside one of the peer's own callbacks.
    ~GstPeer() override;
    GstPeer(const GstPeer&) = delete;
    GstPeer& operator=(const GstPeer&) = delete;

    std::string addTrack(const std::string& trackId, const std::string& streamId) override;
    void replaceTrack(const std::string& senderId, const std::string& trackId) override;
    void createOffer(Done<SessionDescription> done) override;
    void createAnswer(Done<SessionDescription> done) override;
    void setLocalDescription(const SessionDescription& description, Done<DescriptionOutcome> done) override;
    void setRemoteDescription(const SessionDescription& description, Done<DescriptionOutcome> done) override;
    void addIceCandidate(const IceCandidate& candidate, Done<Nothing> done) override;
    void stats(Done<std::vector<RtpStats>> done) override;
    PeerStates states() const override;

private:
    struct Sender;
    struct RemoteTrack {
        std::shared_ptr<TrackHub> hub;
        int mline = -1;
        std::shared_ptr<struct InboundCounters> counters;
    };

    void createDescription(const char* signal, Done<SessionDescription> done);
    void setDescription(bool local, const SessionDescription& description, Done<DescriptionOutcome> done);
    // Senders take their m-line when the peer negotiates: a new one in an offer, a free one of their
    // kind in the remote offer.
    void bindSendersForOffer();
    void bindSendersForAnswer();
    void bind(Sender& sender, std::optional<int> mline, const std::vector<MediaLine>& remote);
    void feed(Sender& sender);
    void preferOurCodecs(const std::vector<MediaLine>& remote);
    std::vector<MediaLine> remoteLines();
    std::string localDescriptionText();
    std::string remoteDescriptionText();
    PeerStates readStates();
    void publishStates();

    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    static void onIceCandidate(GstElement* webrtc, guint mline, gchar* candidate, gpointer self);
    static void onStateNotify(GstElement* webrtc, GParamSpec* property, gpointer self);
    static void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer self);
    void addRemoteStream(GstPad* pad);

    std::shared_ptr<TrackRegistry> tracks_;
    PeerEvents events_;
    TrackEvents remoteTrackEvents_;
    std::shared_ptr<PeerGate> gate_ = std::make_shared<PeerGate>();
    GstRef<GstElement> pipeline_;
    GstElement* webrtc_ = nullptr;  // owned by the pipeline
    std::vector<gulong> handlers_;

    // Held by the caller's operations only, never by a GStreamer callback: calls into webrtcbin happen under it.
    std::mutex sendersMutex_;
    std::map<std::string, std::unique_ptr<Sender>> senders_;
    mutable std::mutex mutex_;  // the members below; held for copies only
    std::vector<RemoteTrack> remote_;
    PeerStates states_;
    bool gatheringReported_ = false;
};

}  // namespace lumo::platform::rtc
