// lumo-rtc-peer: the host's call engine with test media, driven over stdio, so that tests and
// benchmarks can pair it with a browser (or another engine) without the UI.
//
//   lumo-rtc-peer [--audio] [--video] [--stun URL] [--turn URL --turn-user NAME --turn-pass SECRET] [--relay]
//
// It opens the test sources asked for (a sine tone, a moving pattern at 640×480, 30 frames/s), makes
// one peer connection and adds those tracks to it under the stream id "lumo-rtc-peer".
// One JSON object per line, both ways.
//
// In (stdin):
//   {"cmd":"offer"}                                  create an offer and set it as the local description
//   {"cmd":"answer","sdp":"…"}                       set the remote offer, create an answer, set it locally
//   {"cmd":"remote","type":"answer","sdp":"…"}       set a remote description
//   {"cmd":"candidate","candidate":"…","sdpMid":"0","sdpMLineIndex":0}   a remote candidate ("" ends them)
//   {"cmd":"stats"}                                  the peer's RTP stats
//   {"cmd":"quit"}                                   close the peer and exit (so does the end of stdin)
// Out (stdout):
//   {"event":"ready"}
//   {"event":"description","type":"offer"|"answer","sdp":"…"}
//   {"event":"remote-set"}
//   {"event":"candidate","candidate":{"candidate","sdpMid","sdpMLineIndex"}|null}   null: gathering complete
//   {"event":"states","states":{"signaling","connection","iceConnection","iceGathering"}}
//   {"event":"track","track":{"id","kind","label"},"streamIds":[…]}
//   {"event":"frame","trackId":"…","width":640,"height":480}    the first decoded frame of each remote video track
//   {"event":"stats","stats":[{"id","type","kind","bytesSent"|"bytesReceived",…}]}
//   {"event":"error","message":"…"}

#include <future>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/gtk/rtc/gst_rtc_engine.hpp"
#include "platform/platform.hpp"

namespace {

using nlohmann::json;
using namespace lumo::platform;

// Held for one whole line, so that events printed from engine callbacks and answers printed by the
// command loop cannot mix within a line.
std::mutex outMutex;

void print(const json& line) {
    std::lock_guard lock(outMutex);
    // dump() without an indent escapes the line breaks inside an SDP, so one object stays on one
    // line. std::endl flushes, so a reader on a pipe gets the line at once.
    std::cout << line.dump() << std::endl;
}

json statesJson(const PeerStates& s) {
    return {{"signaling", s.signaling},
            {"connection", s.connection},
            {"iceConnection", s.iceConnection},
            {"iceGathering", s.iceGathering}};
}

// Turns a callback-style engine call into a blocking one: start receives a done callback, and the
// calling thread waits until it is called. done must be called exactly once, since without a call
// the wait never ends and a second set_value throws. T cannot be deduced from a lambda, so callers
// name it.
template <typename T>
T await(const std::function<void(Done<T>)>& start) {
    std::promise<Outcome<T>> promise;
    auto future = promise.get_future();
    // The callback refers to a promise in this stack frame; the get() below keeps the frame in
    // place until the outcome is set.
    start([&promise](Outcome<T> outcome) { promise.set_value(std::move(outcome)); });
    Outcome<T> outcome = future.get();
    // An outcome without a value carries an error text instead, which is passed on as an
    // exception.
    if (!outcome.value) throw PlatformError(outcome.error);
    return std::move(*outcome.value);
}

struct Options {
    bool audio = false;
    bool video = false;
    RtcConfiguration configuration;
};

// Reads the command line and throws on an unknown argument or a missing value. Each --stun becomes
// a server of its own, while the --turn options are gathered into one server whose URLs share a
// user name and password.
Options parse(int argc, char** argv) {
    Options options;
    IceServer turn;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            // Takes the next argument and moves i past it, so the loop does not read the value as
            // an option. With "--stun URL", i goes from 1 to 2 here and the loop goes on at 3. An
            // option at the very end has no value and throws.
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--audio") {
            options.audio = true;
        } else if (arg == "--video") {
            options.video = true;
        } else if (arg == "--relay") {
            options.configuration.relayOnly = true;
        } else if (arg == "--stun") {
            options.configuration.iceServers.push_back({.urls = {value()}, .username = {}, .credential = {}});
        } else if (arg == "--turn") {
            turn.urls.push_back(value());
        } else if (arg == "--turn-user") {
            turn.username = value();
        } else if (arg == "--turn-pass") {
            turn.credential = value();
        } else {
            throw std::runtime_error("unknown argument " + arg);
        }
    }
    // Added after the loop so that --turn-user and --turn-pass may stand before or after --turn.
    // Without a --turn URL they have no effect.
    if (!turn.urls.empty()) options.configuration.iceServers.push_back(turn);
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "lumo-rtc-peer: " << e.what() << '\n';
        // Exit status 2 means a bad command line, 1 that the peer or its test media could not be
        // set up, and 0 a normal end.
        return 2;
    }
    // Declared before the watches and the peer, so it is destroyed after them.
    lumo::platform::rtc::GstRtcEngine engine({.testMedia = true});
    std::mutex watchMutex;
    // Holds the subscriptions beyond the onTrack call that makes them. Guarded by watchMutex,
    // because onTrack adds to it and the shutdown below clears it.
    std::vector<std::unique_ptr<Subscription>> watches;

    PeerEvents events{
        .onIceCandidate =
            [](std::optional<IceCandidate> c) {
                // Stays null when there is no candidate, which is how the end of gathering is
                // reported.
                json candidate = nullptr;
                if (c) {
                    candidate = {{"candidate", c->candidate},
                                 {"sdpMid", c->sdpMid ? json(*c->sdpMid) : json(nullptr)},
                                 {"sdpMLineIndex", c->sdpMLineIndex ? json(*c->sdpMLineIndex) : json(nullptr)}};
                }
                print({{"event", "candidate"}, {"candidate", candidate}});
            },
        .onTrack =
            [&](const TrackInfo& track, const std::vector<std::string>& streamIds) {
                print({{"event", "track"},
                       {"track", {{"id", track.id}, {"kind", track.kind}, {"label", track.label}}},
                       {"streamIds", streamIds}});
                if (track.kind != "video") return;
                // A once_flag can be neither copied nor moved, so the frame callback holds it
                // through a shared pointer, and copies of the callback share one flag. Later
                // frames of the same track then print nothing.
                auto reported = std::make_shared<std::once_flag>();
                // The id is copied into the callback, because track is only a reference to the
                // argument of this call.
                auto watch = engine.watchVideo(track.id, [reported, id = track.id](const VideoFrame& frame) {
                    std::call_once(*reported, [&] {
                        print({{"event", "frame"}, {"trackId", id}, {"width", frame.width}, {"height", frame.height}});
                    });
                });
                // Locked only once watchVideo has returned, so the mutex is not held during the
                // call into the engine.
                std::lock_guard lock(watchMutex);
                watches.push_back(std::move(watch));
            },
        .onStates =
            [](const PeerStates& s) {
                print({{"event", "states"}, {"states", statesJson(s)}});
            },
    };
    std::unique_ptr<PeerConnection> peer;
    try {
        peer = engine.createPeer(options.configuration, std::move(events), {});
        // With neither option no media is opened and the peer has no tracks of its own to send.
        if (options.audio || options.video) {
            const auto tracks = engine.openMedia({.audio = {.wanted = options.audio, .deviceId = {}},
                                                  .video = {.wanted = options.video, .deviceId = {}}},
                                                 {});
            // Audio and video share one stream id, so the other side sees them as parts of the
            // same stream.
            for (const auto& track : tracks) peer->addTrack(track.id, "lumo-rtc-peer");
        }
    } catch (const PlatformError& e) {
        print({{"event", "error"}, {"message", e.what()}});
        return 1;
    }
    // Printed after the tracks are added, so an offer asked for after this line covers them.
    print({{"event", "ready"}});

    std::string line;
    while (std::getline(std::cin, line)) {
        // An empty line is no JSON text and would otherwise be answered with a parse error.
        if (line.empty()) continue;
        // The try is inside the loop: a command that fails is answered with an error event and the
        // next line is still read.
        try {
            const json in = json::parse(line);
            // An object without cmd gives an empty string and ends up as an unknown command.
            const std::string cmd = in.value("cmd", "");
            if (cmd == "quit") break;
            if (cmd == "offer") {
                const auto offer = await<SessionDescription>([&](auto done) { peer->createOffer(done); });
                // Setting the local description starts the gathering of candidates, so candidate
                // events can come out before the description line. The description is printed only
                // if this step succeeds.
                await<DescriptionOutcome>([&](auto done) { peer->setLocalDescription(offer, done); });
                print({{"event", "description"}, {"type", offer.type}, {"sdp", offer.sdp}});
            } else if (cmd == "answer") {
                const SessionDescription offer{.type = "offer", .sdp = in.at("sdp")};
                // The remote offer has to be in place first, because the answer is made from it.
                await<DescriptionOutcome>([&](auto done) { peer->setRemoteDescription(offer, done); });
                const auto answer = await<SessionDescription>([&](auto done) { peer->createAnswer(done); });
                await<DescriptionOutcome>([&](auto done) { peer->setLocalDescription(answer, done); });
                print({{"event", "description"}, {"type", answer.type}, {"sdp", answer.sdp}});
            } else if (cmd == "remote") {
                const SessionDescription remote{.type = in.at("type"), .sdp = in.at("sdp")};
                await<DescriptionOutcome>([&](auto done) { peer->setRemoteDescription(remote, done); });
                print({{"event", "remote-set"}});
            } else if (cmd == "candidate") {
                IceCandidate candidate{
                    .candidate = in.value("candidate", ""), .sdpMid = std::nullopt, .sdpMLineIndex = std::nullopt};
                // A missing, null or wrongly typed sdpMid or sdpMLineIndex is left unset and does
                // not fail the command.
                if (in.contains("sdpMid") && in["sdpMid"].is_string()) candidate.sdpMid = in["sdpMid"];
                if (in.contains("sdpMLineIndex") && in["sdpMLineIndex"].is_number_integer())
                    candidate.sdpMLineIndex = in["sdpMLineIndex"];
                // Success prints no line of its own; only a failure is reported.
                await<Nothing>([&](auto done) { peer->addIceCandidate(candidate, done); });
            } else if (cmd == "stats") {
                const auto stats = await<std::vector<RtpStats>>([&](auto done) { peer->stats(done); });
                json list = json::array();
                for (const auto& s : stats) {
                    json entry{{"id", s.id}, {"type", s.type}, {"kind", s.kind}};
                    // A counter without a value is left out, so a reader can tell "not reported"
                    // from zero.
                    if (s.bytesSent) entry["bytesSent"] = *s.bytesSent;
                    if (s.packetsSent) entry["packetsSent"] = *s.packetsSent;
                    if (s.bytesReceived) entry["bytesReceived"] = *s.bytesReceived;
                    if (s.packetsReceived) entry["packetsReceived"] = *s.packetsReceived;
                    if (s.framesDecoded) entry["framesDecoded"] = *s.framesDecoded;
                    if (s.audioLevel) entry["audioLevel"] = *s.audioLevel;
                    list.push_back(entry);
                }
                print({{"event", "stats"}, {"stats", list}});
            } else {
                print({{"event", "error"}, {"message", "unknown command " + cmd}});
            }
        } catch (const std::exception& e) {
            print({{"event", "error"}, {"message", e.what()}});
        }
    }
    {
        // Reached by quit and by the end of stdin alike. The inner block releases the lock before
        // the peer is closed, so an onTrack call still under way can take it.
        std::lock_guard lock(watchMutex);
        watches.clear();
    }
    // The event callbacks refer to the engine, the watches and their mutex, so the peer goes while
    // these still exist.
    peer.reset();
    return 0;
}
