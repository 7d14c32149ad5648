// The calls commands: pages' RTCPeerConnection, capture and meters over the platform's engine.
// Commands run on the window thread; the engine answers and reports on its own threads, and every
// such answer and event comes back to the window thread before it touches a page or the registry.

#include <memory>
#include <utility>

#include "core/app.hpp"
#include "core/calls/call_registry.hpp"
#include "core/commands/modules.hpp"

namespace lumo {

namespace {

using platform::PlatformError;

constexpr const char* kNoEngine = "通话引擎不可用：本平台没有 WebRTC 引擎";

// Field names here are the ones the page reads, both in "states" events and in the replies of
// peer_create and the two description commands, so renaming one changes all of them.
Json toJson(const platform::PeerStates& s) {
    return {{"signaling", s.signaling},
            {"connection", s.connection},
            {"iceConnection", s.iceConnection},
            {"iceGathering", s.iceGathering}};
}

Json toJson(const platform::TrackInfo& t) {
    return {{"id", t.id}, {"kind", t.kind}, {"label", t.label}, {"deviceId", t.deviceId}};
}

// Counters the engine did not report are left out, not sent as 0, so the page can tell "none" from
// "zero": bytesSent holding 0 gives "bytesSent": 0, while an empty bytesSent gives no key at all.
Json toJson(const platform::RtpStats& s) {
    Json out{{"id", s.id}, {"type", s.type}, {"kind", s.kind}, {"timestamp", s.timestamp}};
    // The table holds pointers to the optionals, so a new counter needs just one more row.
    const std::pair<const char*, const std::optional<std::uint64_t>*> counts[] = {
        {"bytesSent", &s.bytesSent},
        {"packetsSent", &s.packetsSent},
        {"bytesReceived", &s.bytesReceived},
        {"packetsReceived", &s.packetsReceived},
        {"framesDecoded", &s.framesDecoded}};
    // `*value` is the optional, tested for presence and not for being non-zero; `**value` is the
    // number in it.
    for (const auto& [name, value] : counts)
        if (*value) out[name] = **value;
    if (s.audioLevel) out["audioLevel"] = *s.audioLevel;
    return out;
}

// States and both SDPs travel in one reply, so the page sees a single consistent picture after a
// description is applied.
Json toJson(const platform::DescriptionOutcome& o) {
    return {{"states", toJson(o.states)}, {"localSdp", o.localSdp}, {"remoteSdp", o.remoteSdp}};
}

Json toJson(const platform::SessionDescription& d) { return {{"type", d.type}, {"sdp", d.sdp}}; }
// Starts from Json::array() because a default Json is null; with no stats the page still gets [].
Json toJson(const std::vector<platform::RtpStats>& stats) {
    Json list = Json::array();
    for (const auto& s : stats) list.push_back(toJson(s));
    return list;
}
// Lets answer<T>() serve operations that succeed without a value: the page's call resolves with
// null.
Json toJson(const platform::Nothing&) { return nullptr; }

// `false`, `true` or `{deviceId}`.
platform::MediaChoice mediaChoice(const Json& args, const char* key) {
    auto it = args.find(key);
    // Missing, null and false are all treated as "not asked for".
    if (it == args.end() || it->is_null() || (it->is_boolean() && !it->get<bool>())) return {};
    // An empty deviceId means that the page named no particular device.
    if (it->is_boolean()) return {.wanted = true, .deviceId = {}};
    if (it->is_object()) {
        auto id = it->find("deviceId");
        if (id == it->end() || id->is_null()) return {.wanted = true, .deviceId = {}};
        if (id->is_string()) return {.wanted = true, .deviceId = id->get<std::string>()};
    }
    // Reached by numbers, strings and arrays, and also by an object whose deviceId is neither null
    // nor a string, such as {"deviceId": 5}.
    throw Rejection(std::string("参数错误：") + key + " 类型不符");
}

// Turns the page's configuration into the engine's, throwing at the first malformed part, so that
// no peer is created from a half-read configuration.
platform::RtcConfiguration configuration(const Json& json) {
    if (!json.is_object()) throw Rejection("参数错误：configuration 类型不符");
    platform::RtcConfiguration out;
    // The default applies only when the key is missing. An explicit null stays null, matches
    // neither word and is rejected; the same goes for iceServers below.
    const auto policy = json.value("iceTransportPolicy", Json("all"));
    if (policy != "all" && policy != "relay") throw Rejection("参数错误：iceTransportPolicy 只能是 all 或 relay");
    out.relayOnly = policy == "relay";
    const Json servers = json.value("iceServers", Json::array());
    if (!servers.is_array()) throw Rejection("参数错误：iceServers 类型不符");
    for (const auto& server : servers) {
        if (!server.is_object() || !server.contains("urls")) throw Rejection("参数错误：iceServers 缺少 urls");
        platform::IceServer ice;
        // `urls` may be one string or an array of strings; both end up as a list. An empty array
        // passes and yields a server without addresses.
        const Json& urls = server["urls"];
        if (urls.is_string()) {
            ice.urls.push_back(urls.get<std::string>());
        } else if (urls.is_array()) {
            for (const auto& url : urls) {
                if (!url.is_string()) throw Rejection("参数错误：urls 类型不符");
                ice.urls.push_back(url.get<std::string>());
            }
        } else {
            throw Rejection("参数错误：urls 类型不符");
        }
        for (const auto& url : ice.urls) {
            // The prefix match is case-sensitive and covers just these three schemes, so "stuns:"
            // or "TURN:" rejects the whole configuration.
            if (!url.starts_with("stun:") && !url.starts_with("turn:") && !url.starts_with("turns:"))
                throw Rejection("参数错误：不支持的 ICE 地址 " + url);
        }
        // Unlike urls, a username or credential of the wrong type is ignored and leaves the field
        // as it was.
        if (server.contains("username") && server["username"].is_string()) ice.username = server["username"];
        if (server.contains("credential") && server["credential"].is_string()) ice.credential = server["credential"];
        out.iceServers.push_back(std::move(ice));
    }
    return out;
}

// Owns the call registry and registers the commands that work on it. Handlers and engine callbacks
// capture a plain `this`, so the object must stay at one address and outlive them; that is why it
// can't be copied and is held by shared_ptr.
class RtcCommands {
public:
    explicit RtcCommands(App& app) : app_(app) {}
    // The registry goes first: the tracks it stops report their end while this object still exists.
    ~RtcCommands() { std::exchange(registry_, nullptr).reset(); }
    RtcCommands(const RtcCommands&) = delete;
    RtcCommands& operator=(const RtcCommands&) = delete;

    void registerAll();
    void onWindowEvent(const platform::WindowEvent& event) {
        using K = platform::WindowEventKind;
        // A newly committed page can't know the peers and tracks of the page before it, so they
        // are closed as if the window had gone. Before the first calls command there is no
        // registry and nothing to close.
        if (registry_ && (event.kind == K::PageCommitted || event.kind == K::Destroyed))
            registry_->closeWindow(event.label);
    }

private:
    // The engine, made on the first call that needs it; rejects when this platform has none.
    platform::RtcEngine& engine() {
        // engine_ and registry_ are set together. When the platform returns null, engine_ stays
        // null, so the next command asks the platform again.
        if (!engine_) {
            engine_ = app_.platform().rtc();
            if (engine_ == nullptr) throw Rejection(kNoEngine);
            registry_ = std::make_shared<CallRegistry>(engine_);
        }
        return *engine_;
    }
    CallRegistry& registry() {
        // Called for its side effect: it creates registry_ or throws, so the dereference below
        // never meets a null pointer.
        engine();
        return *registry_;
    }

    platform::PeerConnection& peerOf(const Call& call) {
        const auto peerId = call.arg<std::string>("peer_id");
        // The lookup includes the caller's window label, so a page can't reach a peer of another
        // window by its id.
        auto* peer = registry().peer(call.window(), peerId);
        if (peer == nullptr) throw Rejection("找不到连接：" + peerId);
        return *peer;
    }

    // Runs `task` on the window thread unless the host is shutting down or the registry is gone.
    void onWindowThread(std::function<void(CallRegistry&)> task) {
        if (!registry_) return;
        // The queued task holds the registry weakly: waiting work must not prolong its life, and
        // once it is gone the task does nothing.
        app_.platform().post([this, weak = std::weak_ptr<CallRegistry>(registry_), task = std::move(task)] {
            if (app_.stopping().stop_requested()) return;
            if (auto registry = weak.lock()) task(*registry);
        });
    }

    void sendRtc(const std::string& label, Json payload) { app_.bridge().sendEvent(label, "rtc", payload); }

    // The engine's answer, given to the page on the window thread.
    template <typename T>
    platform::Done<T> answer(const Call& call) {
        // `later()` is taken while the command still runs; the handler then returns null at once
        // and the real reply comes through `reply`.
        return [this, reply = call.later()](platform::Outcome<T> outcome) {
            app_.platform().post([reply, outcome = std::move(outcome)] {
                // An outcome with a value resolves the page's call; one without is rejected with
                // its error text.
                if (outcome.value) {
                    reply.resolve(toJson(*outcome.value));
                } else {
                    reply.reject(outcome.error);
                }
            });
        };
    }

    platform::TrackEvents trackEvents(const std::string& label) {
        return {.onEnded = [this, label](const std::string& trackId) {
            onWindowThread([this, label, trackId](CallRegistry& registry) {
                // The page hears "ended" only if the registry still knew the track. After
                // track_stop has forgotten it, a late report from the engine is silent.
                if (registry.forgetTrack(label, trackId)) sendRtc(label, {{"type", "ended"}, {"trackId", trackId}});
            });
        }};
    }

    platform::PeerEvents peerEvents(const std::string& label, const std::string& peerId) {
        // Events of a peer the page has closed meanwhile are dropped.
        auto ifOpen = [this, label, peerId](std::function<void(CallRegistry&)> task) {
            // The check runs inside the posted task, not when the engine reports, because the page
            // may close the peer while the event is waiting.
            onWindowThread([label, peerId, task = std::move(task)](CallRegistry& registry) {
                if (registry.peer(label, peerId) != nullptr) task(registry);
            });
        };
        return {
            .onIceCandidate =
                [this, label, peerId, ifOpen](std::optional<platform::IceCandidate> candidate) {
                    // `candidate` starts as null and stays so when the engine passes none, which
                    // in WebRTC marks the end of gathering.
                    Json payload{{"peerId", peerId}, {"type", "icecandidate"}, {"candidate", nullptr}};
                    if (candidate) {
                        // A missing sdpMid or sdpMLineIndex is sent as an explicit null; index 0
                        // is a real value and stays 0.
                        payload["candidate"] = {
                            {"candidate", candidate->candidate},
                            {"sdpMid", candidate->sdpMid ? Json(*candidate->sdpMid) : Json(nullptr)},
                            {"sdpMLineIndex",
                             candidate->sdpMLineIndex ? Json(*candidate->sdpMLineIndex) : Json(nullptr)}};
                    }
                    ifOpen([this, label, payload](CallRegistry&) { sendRtc(label, payload); });
                },
            .onTrack =
                [this, label, peerId, ifOpen](const platform::TrackInfo& track,
                                              const std::vector<std::string>& streamIds) {
                    // Built before posting, because `track` and `streamIds` are references that
                    // may not outlive this callback.
                    Json payload{{"peerId", peerId},
                                 {"type", "track"},
                                 {"track", {{"id", track.id}, {"kind", track.kind}, {"label", track.label}}},
                                 {"streamIds", streamIds}};
                    ifOpen([this, label, payload, id = track.id](CallRegistry& registry) {
                        // Recorded before the event is sent, so that a page answering it with
                        // track_meter or track_stop already owns the track.
                        registry.window(label).remoteTracks.insert(id);
                        sendRtc(label, payload);
                    });
                },
            .onStates =
                [this, label, peerId, ifOpen](const platform::PeerStates& states) {
                    Json payload{{"peerId", peerId}, {"type", "states"}, {"states", toJson(states)}};
                    ifOpen([this, label, payload](CallRegistry&) { sendRtc(label, payload); });
                },
        };
    }

    // Returns the id unchanged if it is a local track of the caller's window and throws otherwise,
    // so remote tracks can't be enabled, added or used as a replacement.
    std::string localTrack(const Call& call, const std::string& trackId) {
        if (!registry().ownsLocal(call.window(), trackId)) throw Rejection("找不到媒体轨道：" + trackId);
        return trackId;
    }

    // Wraps each handler: the engine is obtained first, so without one every command here rejects
    // before reading its arguments, and a PlatformError becomes a Rejection with the same text.
    void add(const char* name, std::function<Json(const Call&)> handler) {
        app_.commands().add(name, CommandKind::Sync, [this, handler = std::move(handler)](const Call& call) -> Json {
            try {
                engine();
                return handler(call);
            } catch (const PlatformError& e) {
                throw Rejection(e.what());
            }
        });
    }

    App& app_;
    platform::RtcEngine* engine_ = nullptr;
    // Shared only so that posted tasks can hold it weakly.
    std::shared_ptr<CallRegistry> registry_;
};

void RtcCommands::registerAll() {
    add("rtc|devices", [this](const Call&) -> Json {
        Json list = Json::array();
        for (const auto& d : engine().devices())
            list.push_back({{"deviceId", d.deviceId}, {"kind", d.kind}, {"label", d.label}});
        return list;
    });

    add("rtc|media_open", [this](const Call& call) -> Json {
        const Json args{{"audio", call.optionalArg<Json>("audio").value_or(false)},
                        {"video", call.optionalArg<Json>("video").value_or(false)}};
        const platform::MediaRequest request{.audio = mediaChoice(args, "audio"), .video = mediaChoice(args, "video")};
        if (!request.audio.wanted && !request.video.wanted) throw Rejection("参数错误：audio 与 video 至少要一个");
        auto& engine = this->engine();
        // If opening throws, nothing has been recorded yet. An end reported early is posted to the
        // window thread, which is busy with this command, so it is handled after the tracks are
        // inserted.
        const auto tracks = engine.openMedia(request, trackEvents(call.window()));
        auto& window = registry().window(call.window());
        Json list = Json::array();
        for (const auto& track : tracks) {
            window.localTracks.insert(track.id);
            list.push_back(toJson(track));
        }
        return {{"streamId", registry().newStreamId()}, {"tracks", list}};
    });

    add("rtc|track_enable", [this](const Call& call) -> Json {
        const auto trackId = localTrack(call, call.arg<std::string>("track_id"));
        engine().setTrackEnabled(trackId, call.arg<bool>("enabled"));
        return nullptr;
    });

    // A remote track is only forgotten by the page; a local one stops capturing, for every peer.
    add("rtc|track_stop", [this](const Call& call) -> Json {
        const auto trackId = call.arg<std::string>("track_id");
        if (!registry().owns(call.window(), trackId)) throw Rejection("找不到媒体轨道：" + trackId);
        // Must be read before forgetTrack, after which the track no longer counts as owned.
        const bool local = registry().ownsLocal(call.window(), trackId);
        // Forgetting comes before stopping, so the end that the engine may report for this stop
        // sends no "ended" event to the page that asked for it.
        registry().forgetTrack(call.window(), trackId);
        if (local) engine().stopTrack(trackId);
        return nullptr;
    });

    add("rtc|track_meter", [this](const Call& call) -> Json {
        const auto trackId = call.arg<std::string>("track_id");
        const bool on = call.arg<bool>("on");
        if (!registry().owns(call.window(), trackId)) throw Rejection("找不到媒体轨道：" + trackId);
        auto& meters = registry().window(call.window()).meters;
        if (!on) {
            // Dropping the stored watch ends the metering; switching off a meter that isn't on is
            // no error.
            meters.erase(trackId);
            return nullptr;
        }
        // A second "on" keeps the running meter instead of starting another watch.
        if (meters.contains(trackId)) return nullptr;
        meters[trackId] = engine().watchLevel(trackId, [this, label = call.window(), trackId](double level) {
            sendRtc(label, {{"type", "level"}, {"trackId", trackId}, {"level", level}});
        });
        return nullptr;
    });

    add("rtc|peer_create", [this](const Call& call) -> Json {
        const auto config = configuration(call.arg<Json>("configuration"));
        // The id is made before the peer because the event callbacks carry it from the start.
        const auto peerId = registry().newPeerId();
        auto peer = engine().createPeer(config, peerEvents(call.window(), peerId), trackEvents(call.window()));
        // Read before the move below, which leaves `peer` empty.
        const auto states = peer->states();
        registry().window(call.window()).peers.emplace(peerId, std::move(peer));
        return {{"peerId", peerId}, {"states", toJson(states)}};
    });

    add("rtc|peer_add_track", [this](const Call& call) -> Json {
        auto& peer = peerOf(call);
        const auto trackId = localTrack(call, call.arg<std::string>("track_id"));
        return {{"senderId", peer.addTrack(trackId, call.arg<std::string>("stream_id"))}};
    });

    add("rtc|peer_replace_track", [this](const Call& call) -> Json {
        auto& peer = peerOf(call);
        const auto senderId = call.arg<std::string>("sender_id");
        const auto trackId = call.optionalArg<std::string>("track_id");
        // Without a track_id the engine gets an empty id, so the sender is left with no track; a
        // given id must be a local track.
        peer.replaceTrack(senderId, trackId ? localTrack(call, *trackId) : std::string());
        return nullptr;
    });

    add("rtc|peer_create_offer", [this](const Call& call) -> Json {
        peerOf(call).createOffer(answer<platform::SessionDescription>(call));
        return nullptr;
    });
    add("rtc|peer_create_answer", [this](const Call& call) -> Json {
        peerOf(call).createAnswer(answer<platform::SessionDescription>(call));
        return nullptr;
    });

    // Registers two commands from one body; `local` is captured by value, so each handler keeps
    // its own direction.
    for (const bool local : {true, false}) {
        add(local ? "rtc|peer_set_local" : "rtc|peer_set_remote", [this, local](const Call& call) -> Json {
            auto& peer = peerOf(call);
            const auto type = call.arg<std::string>("type");
            // "rollback" is accepted for the local side only. It needs no SDP, hence the empty
            // default below.
            if (type != "offer" && type != "answer" && !(local && type == "rollback"))
                throw Rejection("描述无效：类型 " + type);
            const platform::SessionDescription description{.type = type,
                                                           .sdp = call.optionalArg<std::string>("sdp").value_or("")};
            if (local) {
                peer.setLocalDescription(description, answer<platform::DescriptionOutcome>(call));
            } else {
                peer.setRemoteDescription(description, answer<platform::DescriptionOutcome>(call));
            }
            return nullptr;
        });
    }

    add("rtc|peer_add_candidate", [this](const Call& call) -> Json {
        auto& peer = peerOf(call);
        const platform::IceCandidate candidate{.candidate = call.optionalArg<std::string>("candidate").value_or(""),
                                               .sdpMid = call.optionalArg<std::string>("sdp_mid"),
                                               .sdpMLineIndex = call.optionalArg<int>("sdp_m_line_index")};
        // An empty candidate marks the end of candidates and needs no media section; any other
        // must name one. Presence is what counts: index 0 without sdpMid passes.
        if (!candidate.candidate.empty() && !candidate.sdpMid && !candidate.sdpMLineIndex)
            throw Rejection("参数错误：sdpMid 与 sdpMLineIndex 不能都为空");
        peer.addIceCandidate(candidate, answer<platform::Nothing>(call));
        return nullptr;
    });

    add("rtc|peer_stats", [this](const Call& call) -> Json {
        peerOf(call).stats(answer<std::vector<platform::RtpStats>>(call));
        return nullptr;
    });

    add("rtc|peer_close", [this](const Call& call) -> Json {
        const auto peerId = call.arg<std::string>("peer_id");
        if (!registry().closePeer(call.window(), peerId)) throw Rejection("找不到连接：" + peerId);
        return nullptr;
    });
}

}  // namespace

// The window listener's copy of the shared_ptr keeps the object alive after this function returns;
// the command handlers hold only its plain address.
void registerRtcCommands(App& app) {
    auto commands = std::make_shared<RtcCommands>(app);
    commands->registerAll();
    app.addWindowEventListener([commands](const platform::WindowEvent& event) { commands->onWindowEvent(event); });
}

}  // namespace lumo
