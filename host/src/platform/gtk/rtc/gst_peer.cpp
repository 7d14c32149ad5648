/*
 * Runs one WebRTC connection on a pipeline built around webrtcbin, encoding local tracks as Opus
 * or VP8 and decoding remote ones into hubs. Adding a track just records a sender; creating an
 * offer or answer binds it to a webrtcbin pad, after which hub buffers flow through its appsrc.
 * Descriptions and stats return through promises, and signals arrive on GStreamer threads, so a
 * shared gate lets the destructor shut callbacks out before teardown. One mutex guards the
 * senders, another the cached states and the remote tracks.
 */
#include "platform/gtk/rtc/gst_peer.hpp"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <chrono>

#include "platform/gtk/rtc/media_frames.hpp"
#include "platform/platform.hpp"

namespace lumo::platform::rtc {

namespace {

constexpr guint kJitterLatencyMs = 50;

// The encoding name is also the key looked up in a remote section's payload map. The default
// payload number applies when the remote side has not assigned one.
struct Codec {
    const char* encodingName;
    int defaultPayload;
    int clockRate;
};
constexpr Codec kOpus{"OPUS", 111, 48000};
constexpr Codec kVp8{"VP8", 96, 90000};
// Whatever is not "audio" yields VP8, so a caller that may hold another kind has to filter first,
// as preferOurCodecs does.
const Codec& codecOf(const std::string& kind) { return kind == "audio" ? kOpus : kVp8; }

// Builds the chain from raw buffers to RTP packets; bind finds its two ends by the names src and
// pay. The leaky queues drop their oldest content when the encoder falls behind (200 ms of audio,
// 3 video frames), so delay does not build up. At 30 frames/s, a keyframe distance of 60 means one
// at least about every 2 seconds.
std::string encoderChain(const std::string& kind) {
    if (kind == "audio") {
        return std::string("appsrc name=src ! audioconvert ! audioresample ! ") +
               "queue max-size-time=200000000 leaky=downstream ! opusenc bitrate=48000 ! rtpopuspay name=pay";
    }
    return "appsrc name=src ! queue max-size-buffers=3 leaky=downstream ! videoconvert ! "
           "vp8enc deadline=1 cpu-used=8 threads=2 keyframe-max-dist=60 target-bitrate=800000 "
           "error-resilient=default ! rtpvp8pay name=pay picture-id-mode=15-bit";
}

// Describes a stream to webrtcbin; the caller owns the returned caps. An ssrc of 0 means it is not
// known and leaves the field out.
GstCaps* rtpCaps(const std::string& kind, int payload, guint ssrc = 0) {
    const Codec& codec = codecOf(kind);
    GstCaps* caps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, kind.c_str(), "encoding-name",
                                        G_TYPE_STRING, codec.encodingName, "payload", G_TYPE_INT, payload, "clock-rate",
                                        G_TYPE_INT, codec.clockRate, nullptr);
    // Opus is declared with two channels in SDP whatever it carries, so the parameter is fixed.
    if (kind == "audio") gst_caps_set_simple(caps, "encoding-params", G_TYPE_STRING, "2", nullptr);
    // With the ssrc known before the first packet, webrtcbin writes the stream id (msid) into the offer.
    if (ssrc != 0) gst_caps_set_simple(caps, "ssrc", G_TYPE_UINT, ssrc, nullptr);
    return caps;
}

// Picks the payload number for a section. An answer has to reuse the number the offer gave: if the
// remote section lists VP8 as 98, the result is 98. Without a section, or when the section lacks
// the codec, it is the default 96.
int payloadFor(const std::string& kind, std::optional<int> mline, const std::vector<MediaLine>& remote) {
    const Codec& codec = codecOf(kind);
    if (mline && *mline < static_cast<int>(remote.size())) {
        const auto& payloads = remote[*mline].payloads;
        if (auto it = payloads.find(codec.encodingName); it != payloads.end()) return it->second;
    }
    return codec.defaultPayload;
}

// These four functions translate GStreamer's enums into the state names of the browser's WebRTC
// API. The switches have no default label, so a compiler that checks them can point out a newly
// added value; the final return covers values outside the enum.
std::string signalingName(GstWebRTCSignalingState s) {
    switch (s) {
        case GST_WEBRTC_SIGNALING_STATE_STABLE: return "stable";
        case GST_WEBRTC_SIGNALING_STATE_CLOSED: return "closed";
        case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER: return "have-local-offer";
        case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER: return "have-remote-offer";
        case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER: return "have-local-pranswer";
        case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER: return "have-remote-pranswer";
    }
    return "stable";
}

std::string connectionName(GstWebRTCPeerConnectionState s) {
    switch (s) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return "new";
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return "connecting";
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return "connected";
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return "disconnected";
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return "failed";
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return "closed";
    }
    return "new";
}

std::string iceConnectionName(GstWebRTCICEConnectionState s) {
    switch (s) {
        case GST_WEBRTC_ICE_CONNECTION_STATE_NEW: return "new";
        case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: return "checking";
        case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED: return "connected";
        case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: return "completed";
        case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED: return "failed";
        case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED: return "disconnected";
        case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: return "closed";
    }
    return "new";
}

std::string iceGatheringName(GstWebRTCICEGatheringState s) {
    switch (s) {
        case GST_WEBRTC_ICE_GATHERING_STATE_NEW: return "new";
        case GST_WEBRTC_ICE_GATHERING_STATE_GATHERING: return "gathering";
        case GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE: return "complete";
    }
    return "new";
}

std::string descriptionText(GstElement* webrtc, const char* property) {
    GstWebRTCSessionDescription* description = nullptr;
    // The property is handed out as a copy, which has to be freed here. It is null until such a
    // description has been set, and the result is then an empty string.
    g_object_get(webrtc, property, &description, nullptr);
    if (description == nullptr) return {};
    GCharRef text(gst_sdp_message_as_text(description->sdp));
    gst_webrtc_session_description_free(description);
    return text.get();
}

// webrtcbin's answer to one operation: replied (a success may carry no structure) or not.
struct Reply {
    bool replied = false;
    // Borrowed from the promise, so it must not be kept beyond the callback. It is null both for
    // an unanswered promise and for a success without content.
    const GstStructure* value = nullptr;
};

// A promise whose change runs `onReply` once.
GstPromise* promiseFor(std::function<void(Reply)> onReply) {
    // The callable lives on the heap because the promise outlasts this call; the destroy function
    // passed below frees it together with the promise.
    auto* job = new std::function<void(Reply)>(std::move(onReply));
    return gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            auto& onReply = *static_cast<std::function<void(Reply)>*>(data);
            // The change function runs once the promise has left its pending state, so this wait
            // returns at once. An interrupted or expired promise counts as not replied.
            const bool replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
            onReply({replied, replied ? gst_promise_get_reply(promise) : nullptr});
        },
        job, [](gpointer data) { delete static_cast<std::function<void(Reply)>*>(data); });
}

// The text of an error reply, empty when the reply is a success.
std::string replyError(Reply reply) {
    // Checked first, because an unanswered promise also has a null value and would otherwise pass
    // for a success on the next line.
    if (!reply.replied) return "连接已关闭";
    if (reply.value == nullptr || !gst_structure_has_field(reply.value, "error")) return {};
    GError* raw = nullptr;
    gst_structure_get(reply.value, "error", G_TYPE_ERROR, &raw, nullptr);
    GErrorRef error(raw);
    return error ? error->message : "未知错误";
}

double nowMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::optional<std::uint64_t> unsignedField(const GstStructure* s, const char* name) {
    guint64 value = 0;
    // The field may be stored in 64 or 32 bits, and a getter fails on the other width, so both are
    // tried. A missing field stays empty instead of turning into a count of 0.
    if (gst_structure_get_uint64(s, name, &value)) return value;
    guint small = 0;
    if (gst_structure_get_uint(s, name, &small)) return small;
    return std::nullopt;
}

// Decoded remote media on its way to the track's hub (gone once the peer is).
struct MediaTap {
    // A weak reference, so a probe or signal still attached to the pipeline does not keep a
    // finished track alive.
    std::weak_ptr<TrackHub> hub;
    // Shared with the peer's entry for the same track, which is where stats reads what the
    // streaming threads count.
    std::shared_ptr<InboundCounters> counters;
};

void deleteTap(gpointer tap) { delete static_cast<MediaTap*>(tap); }

// Sits on webrtcbin's output pad ahead of the decoder, so the byte count is of whole RTP packets,
// headers included.
GstPadProbeReturn onRemoteRtp(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* tap = static_cast<MediaTap*>(data);
    tap->counters->bytes += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
    ++tap->counters->packets;
    return GST_PAD_PROBE_OK;
}

GstFlowReturn onRemoteFrame(GstElement* appsink, gpointer data) {
    auto* tap = static_cast<MediaTap*>(data);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(appsink));
    if (sample == nullptr) return GST_FLOW_EOS;
    // Counted even when the hub is gone, since the frame has been decoded either way.
    ++tap->counters->framesDecoded;
    if (auto hub = tap->hub.lock()) hub->publish(gst_sample_get_buffer(sample), gst_sample_get_caps(sample));
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Watches decoded audio on its way to the speaker: it records the peak level, publishes the buffer
// to the hub and lets it pass on.
GstPadProbeReturn onRemoteAudio(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* tap = static_cast<MediaTap*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    tap->counters->level.store(bufferPeak(buffer));
    if (auto hub = tap->hub.lock()) {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        hub->publish(buffer, caps);
        if (caps != nullptr) gst_caps_unref(caps);
    }
    return GST_PAD_PROBE_OK;
}

// The kind of an outbound stream by its RTP clock (webrtcbin 1.22 names the wrong codec under bundle).
std::string outboundKind(const GstStructure* entry) {
    const GValue* source = gst_structure_get_value(entry, "gst-rtpsource-stats");
    int clockRate = 0;
    if (source != nullptr && GST_VALUE_HOLDS_STRUCTURE(source))
        gst_structure_get_int(gst_value_get_structure(source), "clock-rate", &clockRate);
    // A clock of 90000 means video and 48000 means audio. With no source statistics the clock
    // stays 0, and the entry's own kind field has to do.
    if (clockRate == 90000) return "video";
    if (clockRate > 0) return "audio";
    const char* kind = gst_structure_get_string(entry, "kind");
    return kind != nullptr ? kind : "";
}

}  // namespace

// A local track to be sent. From addTrack until the next offer or answer it is unbound and has no
// elements; bind creates them and sets the flag, which nothing clears afterwards. The kind is
// fixed from the start, while the track id can change.
struct GstPeer::Sender {
    std::string id;
    std::string kind;
    std::string trackId;
    std::string streamId;
    GstElement* bin = nullptr;  // owned by the pipeline once bound
    GstRef<GstElement> appsrc;
    // Ties the current track's hub to appsrc. It is null while unbound, and also when the track id
    // is empty or not in the registry.
    std::unique_ptr<Subscription> feed;
    bool bound = false;
};

GstPeer::GstPeer(std::shared_ptr<TrackRegistry> tracks, const RtcConfiguration& configuration, PeerEvents events,
                 TrackEvents remoteTracks)
    : tracks_(std::move(tracks)), events_(std::move(events)), remoteTrackEvents_(std::move(remoteTracks)) {
    ensureGstInitialised();
    pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    webrtc_ = gst_element_factory_make("webrtcbin", nullptr);
    if (webrtc_ == nullptr) throw PlatformError("通话引擎不可用：缺少 GStreamer 的 webrtcbin");
    // The pipeline now owns webrtcbin, and webrtc_ is a plain pointer that is valid as long as
    // pipeline_ is.
    gst_bin_add(GST_BIN(pipeline_.get()), webrtc_);

    g_object_set(webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    // The jitter buffer's 200 ms default holds the first frame back that long; a call on today's
    // networks needs far less to put reordered packets right.
    g_object_set(webrtc_, "latency", kJitterLatencyMs, nullptr);
    const IceUris uris = iceUris(configuration);
    if (uris.stun) g_object_set(webrtc_, "stun-server", uris.stun->c_str(), nullptr);
    for (const auto& turn : uris.turn) {
        // The signal has a return value that needs a place to go; a server that is turned down
        // does not stop the construction.
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtc_, "add-turn-server", turn.c_str(), &added);
    }
    if (configuration.relayOnly)
        g_object_set(webrtc_, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);

    // Handlers are connected before the pipeline starts, so no early state change or candidate is
    // missed. Their ids are kept for the destructor to disconnect.
    handlers_.push_back(g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(&GstPeer::onIceCandidate), this));
    handlers_.push_back(g_signal_connect(webrtc_, "pad-added", G_CALLBACK(&GstPeer::onPadAdded), this));
    for (const char* state : {"notify::signaling-state", "notify::connection-state", "notify::ice-connection-state",
                              "notify::ice-gathering-state"})
        handlers_.push_back(g_signal_connect(webrtc_, state, G_CALLBACK(&GstPeer::onStateNotify), this));

    GstRef<GstBus> bus(gst_element_get_bus(pipeline_.get()));
    gst_bus_set_sync_handler(bus.get(), &GstPeer::onBusMessage, this, nullptr);
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw PlatformError("通话引擎不可用：连接无法启动");
}

GstPeer::~GstPeer() {
    {
        // The exclusive lock waits for callbacks that are inside the gate; those arriving later
        // find it closed and leave the peer alone.
        std::unique_lock lock(gate_->mutex);
        gate_->open = false;
    }
    {
        std::lock_guard lock(sendersMutex_);
        // Cuts the hubs off first, so local tracks stop pushing into a pipeline that is about to
        // shut down.
        for (auto& [id, sender] : senders_) sender->feed.reset();
    }
    // The gate's mutex must be free again here: stopping can wait for a streaming thread, and that
    // thread may be in a callback asking for the same mutex.
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    for (gulong handler : handlers_) g_signal_handler_disconnect(webrtc_, handler);
    std::vector<RemoteTrack> remote;
    {
        std::lock_guard lock(mutex_);
        // The list is taken out under the lock and worked through without it, so the registry and
        // the hubs are called with mutex_ free.
        remote.swap(remote_);
    }
    for (auto& track : remote) {
        tracks_->remove(track.hub->info().id);
        track.hub->end();
    }
}

// Registers a track for sending without touching webrtcbin; the media section comes with the next
// offer or answer. The returned id is what replaceTrack expects.
std::string GstPeer::addTrack(const std::string& trackId, const std::string& streamId) {
    auto hub = tracks_->find(trackId);
    if (!hub) throw PlatformError("找不到媒体轨道：" + trackId);
    auto sender = std::make_unique<Sender>();
    sender->id = tracks_->newSenderId();
    sender->kind = hub->info().kind;
    sender->trackId = trackId;
    sender->streamId = streamId;
    std::lock_guard lock(sendersMutex_);
    // Copied first, because the sender moves into the map on the next line and the id is still to
    // be returned.
    const std::string id = sender->id;
    senders_.emplace(id, std::move(sender));
    return id;
}

// Swaps what a sender transmits without a new negotiation, since encoder, pad and ssrc stay as
// they are. That is why the new track must be of the same kind. An empty track id is accepted and
// leaves the sender with no source.
void GstPeer::replaceTrack(const std::string& senderId, const std::string& trackId) {
    std::lock_guard lock(sendersMutex_);
    auto it = senders_.find(senderId);
    if (it == senders_.end()) throw PlatformError("找不到发送端：" + senderId);
    Sender& sender = *it->second;
    if (!trackId.empty()) {
        auto hub = tracks_->find(trackId);
        if (!hub) throw PlatformError("找不到媒体轨道：" + trackId);
        if (hub->info().kind != sender.kind) throw PlatformError("媒体轨道类型不符：" + trackId);
    }
    sender.trackId = trackId;
    // An unbound sender has no appsrc yet; bind will start the feed with the id stored here.
    if (sender.bound) feed(sender);
}

// Raw buffers of the sender's track go into its appsrc, stamped anew on this pipeline's clock.
void GstPeer::feed(Sender& sender) {
    // The old subscription goes before the new one is made, otherwise two tracks would push into
    // the same appsrc for a while.
    sender.feed.reset();
    auto hub = sender.trackId.empty() ? nullptr : tracks_->find(sender.trackId);
    if (!hub) return;
    // The sink function holds its own reference, so appsrc stays valid for a buffer in flight even
    // if the pipeline lets go of it.
    GstElement* appsrc = GST_ELEMENT(gst_object_ref(sender.appsrc.get()));
    auto source = std::shared_ptr<GstElement>(appsrc, [](GstElement* e) { gst_object_unref(e); });
    const auto id = hub->addSink([source](GstBuffer* buffer, GstCaps*) {
        // The same buffer can reach several sinks, so the timestamps are cleared on a copy, which
        // shares the media memory. With no timestamps set, appsrc stamps the buffer on arrival.
        GstBuffer* copy = gst_buffer_copy(buffer);
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        // Takes ownership of the copy, so there is nothing to release here.
        gst_app_src_push_buffer(GST_APP_SRC(source.get()), copy);
    });
    sender.feed = std::make_unique<HubSubscription>(hub, id);
}

// Builds the encoder branch for an unbound sender and connects it to webrtcbin. The caller holds
// sendersMutex_. When answering, mline names the remote section to fill; for an offer it is empty
// and webrtcbin assigns one.
void GstPeer::bind(Sender& sender, std::optional<int> mline, const std::vector<MediaLine>& remote) {
    GstElement* bin = parseBin(encoderChain(sender.kind), "通话引擎不可用：无法创建编码器");
    GstRef<GstElement> appsrc(gst_bin_get_by_name(GST_BIN(bin), "src"));
    GstRef<GstElement> pay(gst_bin_get_by_name(GST_BIN(bin), "pay"));
    GstCaps* raw = gst_caps_from_string(sender.kind == "audio" ? kRawAudioCaps : kRawVideoCaps);
    // These are variadic arguments, so the limit is cast to the 64-bit width the property expects.
    // Eight video frames at 30 per second are about 270 ms of backlog before the oldest is
    // dropped.
    g_object_set(appsrc.get(), "caps", raw, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE,
                 "max-buffers", static_cast<guint64>(8), "leaky-type", 2 /* downstream: drop the oldest */, nullptr);
    gst_caps_unref(raw);
    const int payload = payloadFor(sender.kind, mline, remote);
    // The range starts at 1 because rtpCaps reads 0 as "no ssrc". Payloader and caps must get the
    // same number, or the offer would announce a stream that is not the one sent.
    const guint ssrc = g_random_int_range(1, G_MAXINT32);
    g_object_set(pay.get(), "pt", static_cast<guint>(payload), "ssrc", ssrc, nullptr);

    gst_bin_add(GST_BIN(pipeline_.get()), bin);
    GstCaps* caps = rtpCaps(sender.kind, payload, ssrc);
    // For mline 2 the pad asked for is "sink_2", which ties the sender to the third media section.
    const std::string padName = mline ? "sink_" + std::to_string(*mline) : "sink_%u";
    GstPadTemplate* templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(webrtc_), "sink_%u");
    GstRef<GstPad> sink(gst_element_request_pad(webrtc_, templ, mline ? padName.c_str() : nullptr, caps));
    if (!sink) {
        gst_caps_unref(caps);
        // Removing the bin from the pipeline also frees it. The sender has not been changed yet,
        // so it remains unbound and a later offer or answer can try again.
        gst_bin_remove(GST_BIN(pipeline_.get()), bin);
        throw PlatformError("描述无效：无法为媒体轨道分配媒体段");
    }
    // Not every webrtcbin has this pad property, and setting a missing one would log a warning.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink.get()), "msid") != nullptr && !sender.streamId.empty())
        g_object_set(sink.get(), "msid", sender.streamId.c_str(), nullptr);
    GstRef<GstPad> source(gst_element_get_static_pad(bin, "src"));
    gst_pad_link(source.get(), sink.get());
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(sink.get(), "transceiver", &transceiver, nullptr);
    if (transceiver != nullptr) {
        // The offer is made before the first buffer brings its caps: the codec is named here.
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, "codec-preferences", caps,
                     nullptr);
        gst_object_unref(transceiver);
    }
    gst_caps_unref(caps);
    // An element added to a running pipeline does not start by itself. It is started after
    // linking, so that its first output finds a connected pad.
    gst_element_sync_state_with_parent(bin);
    sender.bin = bin;
    sender.appsrc = std::move(appsrc);
    sender.bound = true;
    // Comes last, because feed needs the stored appsrc.
    feed(sender);
}

// Gives a pad to those senders that have none, so a later offer adds just the tracks that are new
// since the last one.
void GstPeer::bindSendersForOffer() {
    std::lock_guard lock(sendersMutex_);
    for (auto& [id, sender] : senders_)
        if (!sender->bound) bind(*sender, std::nullopt, {});
}

void GstPeer::bindSendersForAnswer() {
    const auto remote = remoteLines();
    std::lock_guard lock(sendersMutex_);
    // Keeps two senders in this pass from claiming the same section.
    std::vector<bool> taken(remote.size(), false);
    for (auto& [id, sender] : senders_) {
        if (sender->bound) continue;
        for (std::size_t line = 0; line < remote.size(); ++line) {
            if (taken[line] || remote[line].kind != sender->kind) continue;
            // A section that does not list our codec could not carry the encoder's output, so the
            // search moves on.
            if (!remote[line].payloads.contains(codecOf(sender->kind).encodingName)) continue;
            taken[line] = true;
            bind(*sender, static_cast<int>(line), remote);
            break;
        }
    }
}

// Names Opus or VP8 on transceivers that have no codec preference yet, such as those that exist
// because the remote side wants to send. The payload number is taken from the remote section, so
// the answer agrees with the offer.
void GstPeer::preferOurCodecs(const std::vector<MediaLine>& remote) {
    GArray* transceivers = nullptr;
    g_signal_emit_by_name(webrtc_, "get-transceivers", &transceivers);
    for (guint i = 0; transceivers != nullptr && i < transceivers->len; ++i) {
        auto* t = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
        guint mline = 0;
        GstCaps* preferences = nullptr;
        g_object_get(t, "mlineindex", &mline, "codec-preferences", &preferences, nullptr);
        // A preference is already there, for instance from bind, and is left as it is; reading it
        // returned a reference that has to be released.
        if (preferences != nullptr) {
            gst_caps_unref(preferences);
            continue;
        }
        // A transceiver without a matching section is passed over, and so is one of another kind,
        // which rtpCaps would describe as VP8.
        if (mline >= remote.size() || (remote[mline].kind != "audio" && remote[mline].kind != "video")) continue;
        GstCaps* caps = rtpCaps(remote[mline].kind, payloadFor(remote[mline].kind, static_cast<int>(mline), remote));
        g_object_set(t, "codec-preferences", caps, nullptr);
        gst_caps_unref(caps);
    }
    if (transceivers != nullptr) g_array_unref(transceivers);
}

// Binding problems are reported through done and not thrown, so the caller has one path for
// failures.
void GstPeer::createOffer(Done<SessionDescription> done) {
    try {
        bindSendersForOffer();
    } catch (const PlatformError& e) {
        done(Outcome<SessionDescription>::failed(e.what()));
        return;
    }
    createDescription("create-offer", std::move(done));
}

void GstPeer::createAnswer(Done<SessionDescription> done) {
    try {
        bindSendersForAnswer();
        // Runs after the senders are bound, because their transceivers then carry preferences and
        // just the remaining ones are filled in.
        preferOurCodecs(remoteLines());
    } catch (const PlatformError& e) {
        done(Outcome<SessionDescription>::failed(e.what()));
        return;
    }
    createDescription("create-answer", std::move(done));
}

// Shared by offer and answer: the signal name also decides which field of the reply holds the
// description and which type is reported.
void GstPeer::createDescription(const char* signal, Done<SessionDescription> done) {
    const bool offer = std::string_view(signal) == "create-offer";
    // Captures nothing of the peer, so this reply needs no gate and may arrive after the peer is
    // gone. It can run on a webrtcbin thread.
    GstPromise* promise = promiseFor([done = std::move(done), offer](Reply reply) {
        if (const std::string error = replyError(reply); !error.empty()) {
            done(Outcome<SessionDescription>::failed("描述无效：" + error));
            return;
        }
        GstWebRTCSessionDescription* description = nullptr;
        if (reply.value != nullptr)
            gst_structure_get(reply.value, offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                              &description, nullptr);
        // A reply can be free of errors and still lack the expected field, so this is checked
        // separately.
        if (description == nullptr) {
            done(Outcome<SessionDescription>::failed("描述无效：引擎没有给出描述"));
            return;
        }
        GCharRef text(gst_sdp_message_as_text(description->sdp));
        gst_webrtc_session_description_free(description);
        done(Outcome<SessionDescription>::ok({offer ? "offer" : "answer", text.get()}));
    });
    g_signal_emit_by_name(webrtc_, signal, nullptr, promise);
    // Gives up this function's reference; webrtcbin holds its own until it has answered.
    gst_promise_unref(promise);
}

void GstPeer::setLocalDescription(const SessionDescription& description, Done<DescriptionOutcome> done) {
    setDescription(true, description, std::move(done));
}

void GstPeer::setRemoteDescription(const SessionDescription& description, Done<DescriptionOutcome> done) {
    setDescription(false, description, std::move(done));
}

// Checks type and text before webrtcbin sees them, so bad input is answered at once through done.
// A valid description is applied asynchronously, and the reply brings the resulting states and
// both SDP texts.
void GstPeer::setDescription(bool local, const SessionDescription& description, Done<DescriptionOutcome> done) {
    GstWebRTCSDPType type;
    if (description.type == "offer") {
        type = GST_WEBRTC_SDP_TYPE_OFFER;
    } else if (description.type == "answer") {
        type = GST_WEBRTC_SDP_TYPE_ANSWER;
    } else if (description.type == "pranswer") {
        type = GST_WEBRTC_SDP_TYPE_PRANSWER;
    } else if (description.type == "rollback") {
        // webrtcbin 1.22 has no rollback: its set-description refuses the type.
        done(Outcome<DescriptionOutcome>::failed("描述无效：本机通话引擎不支持回滚（rollback）"));
        return;
    } else {
        done(Outcome<DescriptionOutcome>::failed("描述无效：类型 " + description.type));
        return;
    }
    GstSDPMessage* sdp = nullptr;
    // Text that parses but has no media section is refused as well, since it describes nothing to
    // negotiate.
    if (gst_sdp_message_new_from_text(description.sdp.c_str(), &sdp) != GST_SDP_OK || sdp == nullptr ||
        gst_sdp_message_medias_len(sdp) == 0) {
        if (sdp != nullptr) gst_sdp_message_free(sdp);
        done(Outcome<DescriptionOutcome>::failed("描述无效：无法解析 SDP"));
        return;
    }
    // Takes ownership of sdp, so from here on freeing the description frees both.
    GstWebRTCSessionDescription* webrtcDescription = gst_webrtc_session_description_new(type, sdp);
    // The gate is captured by shared pointer and outlives the peer; the peer itself may be used
    // only after the gate is found open.
    GstPromise* promise = promiseFor([this, gate = gate_, done = std::move(done)](Reply reply) {
        std::shared_lock lock(gate->mutex);
        if (!gate->open) {
            done(Outcome<DescriptionOutcome>::failed("描述无效：连接已关闭"));
            return;
        }
        if (const std::string error = replyError(reply); !error.empty()) {
            done(Outcome<DescriptionOutcome>::failed("描述无效：" + error));
            return;
        }
        // Read while the gate is held, so the destructor cannot take webrtcbin away in between.
        DescriptionOutcome outcome{
            .states = readStates(), .localSdp = localDescriptionText(), .remoteSdp = remoteDescriptionText()};
        // Released before done runs, because a caller that destroys the peer there would otherwise
        // wait in the destructor for a lock its own thread holds.
        lock.unlock();
        done(Outcome<DescriptionOutcome>::ok(std::move(outcome)));
    });
    g_signal_emit_by_name(webrtc_, local ? "set-local-description" : "set-remote-description", webrtcDescription,
                          promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(webrtcDescription);
}

void GstPeer::addIceCandidate(const IceCandidate& candidate, Done<Nothing> done) {
    if (candidate.candidate.empty()) {
        // End of candidates: libnice needs no word of it.
        done(Outcome<Nothing>::ok({}));
        return;
    }
    // The section is worked out from the remote description, so a candidate that arrives before
    // it, or that fits none of its sections, is reported as a failure.
    const auto line = candidateLine(candidate, remoteLines());
    if (!line) {
        done(Outcome<Nothing>::failed("描述无效：候选地址不属于任何媒体段"));
        return;
    }
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", static_cast<guint>(*line), candidate.candidate.c_str());
    // The signal returns nothing, so success means the candidate was handed over and says nothing
    // about whether it can be reached.
    done(Outcome<Nothing>::ok({}));
}

void GstPeer::stats(Done<std::vector<RtpStats>> done) {
    // Inbound from our own counters, outbound from webrtcbin.
    std::vector<RtpStats> inbound;
    // One time for both halves, so inbound and outbound entries of a report can be compared
    // directly.
    const double now = nowMs();
    {
        std::lock_guard lock(mutex_);
        for (const auto& track : remote_) {
            RtpStats s;
            s.id = "inbound-" + track.hub->info().id;
            s.type = "inbound-rtp";
            s.kind = track.hub->info().kind;
            s.timestamp = now;
            s.bytesReceived = track.counters->bytes.load();
            s.packetsReceived = track.counters->packets.load();
            // Frame counts are set for video alone and levels for audio alone; a negative level
            // counts as not measured and is left out.
            if (s.kind == "video") s.framesDecoded = track.counters->framesDecoded.load();
            if (const double level = track.counters->level; s.kind == "audio" && level >= 0) s.audioLevel = level;
            inbound.push_back(std::move(s));
        }
    }
    GstPromise* promise = promiseFor([done = std::move(done), inbound = std::move(inbound), now](Reply answer) {
        const GstStructure* reply = answer.value;
        // Without a structure there are no outbound figures, and the whole request fails instead
        // of returning the inbound half.
        if (reply == nullptr) {
            done(Outcome<std::vector<RtpStats>>::failed("描述无效：连接已关闭"));
            return;
        }
        // The lambda's captures are const, so the inbound entries are copied before the outbound
        // ones are added.
        std::vector<RtpStats> stats = inbound;
        for (int i = 0; i < gst_structure_n_fields(reply); ++i) {
            const GValue* value = gst_structure_get_value(reply, gst_structure_nth_field_name(reply, i));
            // The reply is a structure of structures, with one field for each statistics object.
            // Those that are not outbound RTP are skipped.
            if (!GST_VALUE_HOLDS_STRUCTURE(value)) continue;
            const GstStructure* entry = gst_value_get_structure(value);
            GstWebRTCStatsType type;
            if (!gst_structure_get(entry, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr) ||
                type != GST_WEBRTC_STATS_OUTBOUND_RTP)
                continue;
            RtpStats s;
            s.id = gst_structure_get_string(entry, "id") ? gst_structure_get_string(entry, "id") : "";
            s.type = "outbound-rtp";
            s.kind = outboundKind(entry);
            s.timestamp = now;
            s.bytesSent = unsignedField(entry, "bytes-sent");
            s.packetsSent = unsignedField(entry, "packets-sent");
            stats.push_back(std::move(s));
        }
        done(Outcome<std::vector<RtpStats>>::ok(std::move(stats)));
    });
    g_signal_emit_by_name(webrtc_, "get-stats", nullptr, promise);
    gst_promise_unref(promise);
}

// Returns what publishStates last stored and does not ask webrtcbin.
PeerStates GstPeer::states() const {
    std::lock_guard lock(mutex_);
    return states_;
}

std::vector<MediaLine> GstPeer::remoteLines() {
    const std::string text = remoteDescriptionText();
    // Before a remote description is set there are no sections, which callers treat as an empty
    // list and not as an error.
    if (text.empty()) return {};
    return describeMedia(text);
}

std::string GstPeer::localDescriptionText() { return descriptionText(webrtc_, "local-description"); }
std::string GstPeer::remoteDescriptionText() { return descriptionText(webrtc_, "remote-description"); }

PeerStates GstPeer::readStates() {
    GstWebRTCSignalingState signaling;
    GstWebRTCPeerConnectionState connection;
    GstWebRTCICEConnectionState ice;
    GstWebRTCICEGatheringState gathering;
    g_object_get(webrtc_, "signaling-state", &signaling, "connection-state", &connection, "ice-connection-state", &ice,
                 "ice-gathering-state", &gathering, nullptr);
    return {.signaling = signalingName(signaling),
            .connection = connectionName(connection),
            .iceConnection = iceConnectionName(ice),
            .iceGathering = iceGatheringName(gathering)};
}

// Reads the four states together and reports them if they differ from the last set, so several
// notifications about one change lead to one event. Called with the gate held.
void GstPeer::publishStates() {
    const PeerStates now = readStates();
    bool changed = false;
    bool gatheringDone = false;
    {
        std::lock_guard lock(mutex_);
        changed = !(now == states_);
        states_ = now;
        // Reports the end of gathering once: "complete" sets the flag, a repeated "complete" is
        // ignored, and a new "gathering" clears it so that the next round is reported again.
        if (now.iceGathering == "complete" && !gatheringReported_) gatheringDone = gatheringReported_ = true;
        if (now.iceGathering == "gathering") gatheringReported_ = false;
    }
    // Raised after mutex_ is released, so a listener can call states(). The gate is still held in
    // shared mode, so a listener must not destroy the peer from inside the event.
    if (changed && events_.onStates) events_.onStates(now);
    // An empty candidate tells the listener that no more will follow.
    if (gatheringDone && events_.onIceCandidate) events_.onIceCandidate(std::nullopt);
}

GstBusSyncReply GstPeer::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<GstPeer*>(data);
    // Senders and decoders join a running pipeline: its latency has to follow them.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY) self->tracks_->recalculateLatency(self->pipeline_.get());
    // Nothing reads this bus, so messages are discarded here and do not pile up.
    return GST_BUS_DROP;
}

void GstPeer::onStateNotify(GstElement*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GstPeer*>(data);
    // Shared, so callbacks on different GStreamer threads do not block one another; just the
    // destructor locks exclusively.
    std::shared_lock lock(self->gate_->mutex);
    if (self->gate_->open) self->publishStates();
}

void GstPeer::onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    auto* self = static_cast<GstPeer*>(data);
    std::shared_lock lock(self->gate_->mutex);
    if (!self->gate_->open || !self->events_.onIceCandidate) return;
    IceCandidate ice{.candidate = candidate, .sdpMid = std::nullopt, .sdpMLineIndex = static_cast<int>(mline)};
    try {
        // The section's mid is looked up in the local description: for mline 1 with "a=mid:video"
        // the candidate carries sdpMid "video". A section without a mid leaves the index alone to
        // identify it.
        const auto lines = describeMedia(self->localDescriptionText());
        if (mline < lines.size() && !lines[mline].mid.empty()) ice.sdpMid = lines[mline].mid;
    } catch (const PlatformError&) {
        // No local description yet: the index alone names the m-line.
    }
    self->events_.onIceCandidate(ice);
}

void GstPeer::onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    // The sink pads that bind requests raise this signal too; just source pads carry remote media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    auto* self = static_cast<GstPeer*>(data);
    std::shared_lock lock(self->gate_->mutex);
    if (self->gate_->open) self->addRemoteStream(pad);
}

// Connects a new remote stream to a decoder, or to a sink that discards it, and announces it as a
// track. It runs on a GStreamer thread with the gate held in shared mode.
void GstPeer::addRemoteStream(GstPad* pad) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // The pad may not have fixed caps yet, so the caps it could produce are used instead.
    if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const std::string encoding =
        gst_structure_get_string(s, "encoding-name") ? gst_structure_get_string(s, "encoding-name") : "";
    const std::string media = gst_structure_get_string(s, "media") ? gst_structure_get_string(s, "media") : "";
    gst_caps_unref(caps);

    // Stays -1 when the pad has no transceiver, and the track is then announced without stream
    // ids.
    int mline = -1;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver != nullptr) {
        guint index = 0;
        g_object_get(transceiver, "mlineindex", &index, nullptr);
        mline = static_cast<int>(index);
        gst_object_unref(transceiver);
    }

    // The hub is made before the branch because the taps attached to the branch refer to it. For
    // an unsupported encoding it is dropped again on return.
    auto hub = std::make_shared<TrackHub>(
        TrackInfo{
            .id = tracks_->newTrackId(), .kind = media == "video" ? "video" : "audio", .label = media, .deviceId = {}},
        remoteTrackEvents_);
    auto counters = std::make_shared<InboundCounters>();
    GstElement* branch = nullptr;
    GstElement* audioSink = nullptr;
    try {
        if (encoding == "VP8") {
            // VP8 can start decoding just at a keyframe, so the depayloader asks the sender for
            // one and holds packets back until it arrives. The appsink keeps at most two frames
            // and drops older ones, which favours the current picture over a complete one.
            branch = parseBin(
                std::string(
                    "queue ! rtpvp8depay request-keyframe=true wait-for-keyframe=true ! vp8dec ! videoconvert ! video/x-raw,format=RGBA ! ") +
                    "appsink name=out sync=false async=false max-buffers=2 drop=true emit-signals=true",
                "远端视频");
            GstRef<GstElement> sink(gst_bin_get_by_name(GST_BIN(branch), "out"));
            // The tap belongs to the signal connection and is deleted with it.
            g_signal_connect_data(
                sink.get(), "new-sample", G_CALLBACK(&onRemoteFrame), new MediaTap{hub, counters},
                [](gpointer tap, GClosure*) { deleteTap(tap); }, GConnectFlags(0));
        } else if (encoding == "OPUS") {
            branch = parseBin(std::string("queue ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! ") +
                                  "capsfilter caps=\"" + kRawAudioCaps + "\"",
                              "远端声音");
            // The probe sits at the very end of the branch, so the hub receives audio already
            // converted to the common raw format.
            GstRef<GstPad> decoded(gst_element_get_static_pad(branch, "src"));
            gst_pad_add_probe(decoded.get(), GST_PAD_PROBE_TYPE_BUFFER, &onRemoteAudio, new MediaTap{hub, counters},
                              &deleteTap);
            // Playback is a separate element from the registry, linked behind the branch further
            // down.
            audioSink = tracks_->makeAudioSink();
            // Joining a playing pipeline, the sink must not wait for a preroll the live stream never gives.
            g_object_set(audioSink, "async", FALSE, nullptr);
        } else {
            // An unknown encoding is consumed and thrown away, so its pad is still linked.
            branch = parseBin("fakesink sync=false async=false", "远端媒体");
        }
    } catch (const PlatformError&) {
        // An unlinked pad would stop the whole bundled transport: this stream goes nowhere instead.
        branch = gst_element_factory_make("fakesink", nullptr);
        g_object_set(branch, "sync", FALSE, "async", FALSE, nullptr);
    }
    gst_bin_add(GST_BIN(pipeline_.get()), branch);
    if (audioSink != nullptr) {
        gst_bin_add(GST_BIN(pipeline_.get()), audioSink);
        gst_element_link(branch, audioSink);
        // Elements are started from the far end backwards, so the branch has a running sink when
        // it begins to push.
        gst_element_sync_state_with_parent(audioSink);
    }
    GstRef<GstPad> sinkPad(gst_element_get_static_pad(branch, "sink"));
    gst_element_sync_state_with_parent(branch);
    // Linked last, when the branch is already running, so the first packet is not refused by an
    // inactive pad.
    gst_pad_link(pad, sinkPad.get());
    // Discarded streams get no registry entry, no counters and no event.
    if (encoding != "VP8" && encoding != "OPUS") return;
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &onRemoteRtp, new MediaTap{hub, counters}, &deleteTap);

    std::vector<std::string> streamIds;
    try {
        const auto lines = remoteLines();
        if (mline >= 0 && mline < static_cast<int>(lines.size())) streamIds = lines[mline].streamIds;
    } catch (const PlatformError&) {
        // No remote description to read the stream from: the track has none.
    }
    // Registered before the event is raised, so a listener can look the track up by its id
    // straight away.
    tracks_->add(hub);
    {
        std::lock_guard lock(mutex_);
        // Lets stats read the counters and the destructor end the track.
        remote_.push_back({hub, mline, counters});
    }
    // Called with mutex_ free again, and after the track is in both lists.
    if (events_.onTrack) events_.onTrack(hub->info(), streamIds);
}

}  // namespace lumo::platform::rtc
