// The GStreamer engine for real: two peers of one engine in one process, signalled to each other
// directly, sending the test sources.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/gtk/rtc/gst_rtc_engine.hpp"
#include "platform/platform.hpp"

namespace lumo::platform::rtc {
namespace {

using namespace std::chrono_literals;

// Generous bound for anything that needs the network stack and codecs to get going on a busy machine.
constexpr auto kPatience = 40s;

template <typename T>
T awaitOutcome(const std::function<void(Done<T>)>& start) {
    auto promise = std::make_shared<std::promise<Outcome<T>>>();
    auto future = promise->get_future();
    start([promise](Outcome<T> outcome) { promise->set_value(std::move(outcome)); });
    if (future.wait_for(kPatience) != std::future_status::ready) throw std::runtime_error("no answer from the engine");
    Outcome<T> outcome = future.get();
    if (!outcome.value) throw std::runtime_error(outcome.error);
    return std::move(*outcome.value);
}

template <typename T>
std::string awaitFailure(const std::function<void(Done<T>)>& start) {
    auto promise = std::make_shared<std::promise<Outcome<T>>>();
    auto future = promise->get_future();
    start([promise](Outcome<T> outcome) { promise->set_value(std::move(outcome)); });
    if (future.wait_for(kPatience) != std::future_status::ready) return "no answer";
    Outcome<T> outcome = future.get();
    return outcome.value ? "" : outcome.error;
}

// What one side saw, filled from the engine's threads.
struct Side {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TrackInfo> tracks;
    std::vector<std::vector<std::string>> streamIds;
    std::vector<IceCandidate> candidates;
    std::vector<std::string> ended;
    PeerStates states;
    bool gatheringDone = false;
    std::unique_ptr<PeerConnection> peer;
    Side* other = nullptr;
    bool remoteSet = false;
    std::vector<IceCandidate> pending;  // for the other side, held until it has this side's description

    template <typename Pred>
    bool waitFor(Pred pred, std::chrono::seconds patience = kPatience) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience, [&] { return pred(); });
    }
};

class EngineTest : public ::testing::Test {
protected:
    Side a, b, c, d;
    TrackEvents localEvents;
    std::mutex localMutex;
    std::vector<std::string> localEnded;
    // Last: it goes first, while what its callbacks reach still exists.
    GstRtcEngine engine{EngineOptions{.testMedia = true}};

    void SetUp() override {
        a.other = &b;
        b.other = &a;
        c.other = &d;
        d.other = &c;
        localEvents.onEnded = [this](const std::string& id) {
            std::lock_guard lock(localMutex);
            localEnded.push_back(id);
        };
    }

    void makePeer(Side& side, RtcConfiguration configuration = {}) {
        PeerEvents events{
            .onIceCandidate = [this, &side](std::optional<IceCandidate> candidate) { onCandidate(side, candidate); },
            .onTrack =
                [&side](const TrackInfo& track, const std::vector<std::string>& streams) {
                    std::lock_guard lock(side.mutex);
                    side.tracks.push_back(track);
                    side.streamIds.push_back(streams);
                    side.changed.notify_all();
                },
            .onStates =
                [&side](const PeerStates& states) {
                    std::lock_guard lock(side.mutex);
                    side.states = states;
                    side.changed.notify_all();
                },
        };
        TrackEvents remote{.onEnded = [&side](const std::string& id) {
            std::lock_guard lock(side.mutex);
            side.ended.push_back(id);
            side.changed.notify_all();
        }};
        side.peer = engine.createPeer(configuration, std::move(events), std::move(remote));
    }

    void onCandidate(Side& from, std::optional<IceCandidate> candidate) {
        Side& to = *from.other;
        {
            std::lock_guard lock(from.mutex);
            if (!candidate) {
                from.gatheringDone = true;
                from.changed.notify_all();
                return;
            }
            from.candidates.push_back(*candidate);
        }
        std::unique_lock lock(to.mutex);
        if (!to.remoteSet) {
            to.pending.push_back(*candidate);
            return;
        }
        lock.unlock();
        deliver(to, *candidate);
    }

    static void deliver(Side& to, const IceCandidate& candidate) {
        to.peer->addIceCandidate(candidate,
                                 [](Outcome<Nothing> outcome) { EXPECT_TRUE(outcome.value) << outcome.error; });
    }

    static void remoteSetOn(Side& side) {
        std::vector<IceCandidate> pending;
        {
            std::lock_guard lock(side.mutex);
            side.remoteSet = true;
            pending.swap(side.pending);
        }
        for (const auto& candidate : pending) deliver(side, candidate);
    }

    // The offer/answer exchange, in the order a page makes it.
    void negotiate(Side& offerer, Side& answerer, const std::function<void()>& beforeAnswer = {}) {
        auto& o = *offerer.peer;
        auto& n = *answerer.peer;
        const auto offer = awaitOutcome<SessionDescription>([&](auto done) { o.createOffer(done); });
        awaitOutcome<DescriptionOutcome>([&](auto done) { o.setLocalDescription(offer, done); });
        const auto onAnswerer =
            awaitOutcome<DescriptionOutcome>([&](auto done) { n.setRemoteDescription(offer, done); });
        EXPECT_EQ(onAnswerer.states.signaling, "have-remote-offer");
        remoteSetOn(answerer);
        if (beforeAnswer) beforeAnswer();
        const auto answer = awaitOutcome<SessionDescription>([&](auto done) { n.createAnswer(done); });
        awaitOutcome<DescriptionOutcome>([&](auto done) { n.setLocalDescription(answer, done); });
        const auto onOfferer =
            awaitOutcome<DescriptionOutcome>([&](auto done) { o.setRemoteDescription(answer, done); });
        EXPECT_EQ(onOfferer.states.signaling, "stable");
        EXPECT_FALSE(onOfferer.remoteSdp.empty());
        remoteSetOn(offerer);
    }

    std::vector<TrackInfo> open(bool audio, bool video) {
        return engine.openMedia({.audio = {.wanted = audio}, .video = {.wanted = video}}, localEvents);
    }

    static void send(Side& side, const std::vector<TrackInfo>& tracks, const std::string& stream) {
        for (const auto& track : tracks) side.peer->addTrack(track.id, stream);
    }

    // Inbound bytes of that kind, once they are above zero (or zero after the wait).
    static std::uint64_t inboundBytes(Side& side, const std::string& kind) {
        std::uint64_t bytes = 0;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (bytes == 0 && std::chrono::steady_clock::now() < deadline) {
            const auto stats = awaitOutcome<std::vector<RtpStats>>([&](auto done) { side.peer->stats(done); });
            for (const auto& s : stats)
                if (s.type == "inbound-rtp" && s.kind == kind) bytes += s.bytesReceived.value_or(0);
            if (bytes == 0) std::this_thread::sleep_for(200ms);
        }
        return bytes;
    }

    static std::vector<std::string> kinds(Side& side) {
        std::lock_guard lock(side.mutex);
        std::vector<std::string> kinds;
        for (const auto& track : side.tracks) kinds.push_back(track.kind);
        std::sort(kinds.begin(), kinds.end());
        return kinds;
    }

    static std::string trackOf(Side& side, const std::string& kind) {
        std::lock_guard lock(side.mutex);
        for (const auto& track : side.tracks)
            if (track.kind == kind) return track.id;
        return {};
    }
};

// Both sides add their tracks before the offer exists: the answerer's go out on the offered m-lines.
TEST_F(EngineTest, AudioAndVideoFlowBothWaysWithTracksAddedBeforeTheOffer) {
    makePeer(a);
    makePeer(b);
    send(a, open(true, true), "stream-a");
    send(b, open(true, true), "stream-b");
    negotiate(a, b);

    ASSERT_TRUE(a.waitFor([&] { return a.tracks.size() == 2; }));
    ASSERT_TRUE(b.waitFor([&] { return b.tracks.size() == 2; }));
    EXPECT_EQ(kinds(a), (std::vector<std::string>{"audio", "video"}));
    EXPECT_EQ(kinds(b), (std::vector<std::string>{"audio", "video"}));
    EXPECT_EQ(a.streamIds[0], std::vector<std::string>{"stream-b"});
    EXPECT_EQ(b.streamIds[0], std::vector<std::string>{"stream-a"});
    EXPECT_TRUE(a.waitFor([&] { return a.states.connection == "connected"; })) << a.states.connection;

    for (Side* side : {&a, &b}) {
        EXPECT_GT(inboundBytes(*side, "audio"), 0u);
        EXPECT_GT(inboundBytes(*side, "video"), 0u);
    }
    {
        std::lock_guard lock(a.mutex);
        ASSERT_FALSE(a.candidates.empty());
        for (const auto& candidate : a.candidates) EXPECT_TRUE(candidate.sdpMid.has_value()) << candidate.candidate;
    }

    std::promise<VideoFrame> first;
    std::once_flag once;
    auto watch = engine.watchVideo(
        trackOf(b, "video"), [&](const VideoFrame& frame) { std::call_once(once, [&] { first.set_value(frame); }); });
    auto frame = first.get_future();
    ASSERT_EQ(frame.wait_for(kPatience), std::future_status::ready);
    const VideoFrame got = frame.get();
    EXPECT_EQ(got.width, 640);
    EXPECT_EQ(got.height, 480);
    EXPECT_EQ(got.rgba->size(), 640u * 480u * 4u);
}

// Levels of one track as the engine reports them.
struct Levels {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<double> seen;

    std::function<void(double)> sink() {
        return [this](double level) {
            std::lock_guard lock(mutex);
            seen.push_back(level);
            changed.notify_all();
        };
    }
    // Waits for `count` more levels and returns them.
    std::vector<double> next(std::size_t count) {
        std::unique_lock lock(mutex);
        const std::size_t from = seen.size();
        changed.wait_for(lock, kPatience, [&] { return seen.size() >= from + count; });
        return {seen.begin() + static_cast<long>(from), seen.end()};
    }
};

TEST_F(EngineTest, ADisabledMicrophoneSendsSilenceUntilItIsEnabledAgain) {
    makePeer(a);
    makePeer(b);
    const auto microphone = open(true, false);
    engine.setTrackEnabled(microphone[0].id, false);
    send(a, microphone, "a");
    negotiate(a, b);
    ASSERT_TRUE(b.waitFor([&] { return b.tracks.size() == 1; }));
    EXPECT_GT(inboundBytes(b, "audio"), 0u);

    Levels levels;
    auto meter = engine.watchLevel(trackOf(b, "audio"), levels.sink());
    const auto silent = levels.next(5);
    ASSERT_GE(silent.size(), 5u);
    for (double level : silent) EXPECT_LT(level, 0.01);

    engine.setTrackEnabled(microphone[0].id, true);
    bool heard = false;
    for (int period = 0; period < 50 && !heard; ++period) {
        const auto next = levels.next(1);
        heard = !next.empty() && next.back() > 0.1;
    }
    EXPECT_TRUE(heard) << "the sine tone did not come through once enabled";
}

// The brightest channel value of the next frame of a video track.
std::uint8_t brightestOfNextFrame(GstRtcEngine& engine, const std::string& trackId) {
    auto frame = std::make_shared<std::promise<VideoFrame>>();
    auto once = std::make_shared<std::once_flag>();
    auto watch = engine.watchVideo(
        trackId, [frame, once](const VideoFrame& f) { std::call_once(*once, [&] { frame->set_value(f); }); });
    auto future = frame->get_future();
    if (future.wait_for(kPatience) != std::future_status::ready) return 0;
    const VideoFrame got = future.get();
    std::uint8_t brightest = 0;
    for (std::size_t i = 0; i < got.rgba->size(); i += 4)
        brightest = std::max({brightest, (*got.rgba)[i], (*got.rgba)[i + 1], (*got.rgba)[i + 2]});
    return brightest;
}

// The test pattern is a white ball on black: disabled, not even the ball comes through.
TEST_F(EngineTest, ADisabledCameraSendsBlackFrames) {
    makePeer(a);
    makePeer(b);
    const auto camera = open(false, true);
    engine.setTrackEnabled(camera[0].id, false);
    send(a, camera, "a");
    negotiate(a, b);
    ASSERT_TRUE(b.waitFor([&] { return b.tracks.size() == 1; }));
    const std::string remote = trackOf(b, "video");
    EXPECT_LT(brightestOfNextFrame(engine, remote), 40);

    engine.setTrackEnabled(camera[0].id, true);
    std::uint8_t brightest = 0;
    for (int frame = 0; frame < 100 && brightest < 200; ++frame) brightest = brightestOfNextFrame(engine, remote);
    EXPECT_GE(brightest, 200);
}

// A group call sends one camera to every other member, while a view shows it.
TEST_F(EngineTest, OneCameraGoesToTwoPeersAtOnce) {
    makePeer(a);
    makePeer(b);
    makePeer(c);
    makePeer(d);
    const auto camera = open(false, true);
    send(a, camera, "me");
    send(c, camera, "me");
    std::atomic<int> localFrames{0};
    auto view = engine.watchVideo(camera[0].id, [&](const VideoFrame&) { ++localFrames; });
    negotiate(a, b);
    negotiate(c, d);
    EXPECT_GT(inboundBytes(b, "video"), 0u);
    EXPECT_GT(inboundBytes(d, "video"), 0u);
    EXPECT_GT(localFrames.load(), 0);
}

TEST_F(EngineTest, RelayOnlyWithoutATurnServerNeverConnects) {
    makePeer(a, {.iceServers = {}, .relayOnly = true});
    makePeer(b);
    send(a, open(true, false), "a");
    negotiate(a, b);
    ASSERT_TRUE(a.waitFor([&] { return a.gatheringDone; }));
    {
        std::lock_guard lock(a.mutex);
        EXPECT_TRUE(a.candidates.empty()) << a.candidates.front().candidate;
    }
    // Bounded: a peer that connects does so within a second here.
    EXPECT_FALSE(b.waitFor([&] { return b.states.connection == "connected"; }, 10s));
    EXPECT_NE(a.peer->states().connection, "connected");
    EXPECT_TRUE(b.tracks.empty());
}

TEST_F(EngineTest, ClosingAPeerEndsItsRemoteTracksAndStoppingATrackEndsIt) {
    makePeer(a);
    makePeer(b);
    const auto local = open(true, true);
    send(a, local, "a");
    negotiate(a, b);
    ASSERT_TRUE(b.waitFor([&] { return b.tracks.size() == 2; }));
    const std::string remoteVideo = trackOf(b, "video");

    b.peer.reset();
    std::vector<std::string> remoteIds{b.tracks[0].id, b.tracks[1].id};
    std::sort(remoteIds.begin(), remoteIds.end());
    std::sort(b.ended.begin(), b.ended.end());
    EXPECT_EQ(b.ended, remoteIds);
    EXPECT_THROW(engine.watchVideo(remoteVideo, [](const VideoFrame&) {}), PlatformError);

    engine.stopTrack(local[0].id);
    {
        std::lock_guard lock(localMutex);
        EXPECT_EQ(localEnded, std::vector<std::string>{local[0].id});
    }
    EXPECT_THROW(a.peer->addTrack(local[0].id, "a"), PlatformError);
    EXPECT_THROW(engine.setTrackEnabled(local[0].id, true), PlatformError);
}

TEST_F(EngineTest, RollbackIsRefusedWithItsReason) {
    makePeer(a);
    send(a, open(true, false), "a");
    const auto offer = awaitOutcome<SessionDescription>([&](auto done) { a.peer->createOffer(done); });
    awaitOutcome<DescriptionOutcome>([&](auto done) { a.peer->setLocalDescription(offer, done); });
    const std::string why = awaitFailure<DescriptionOutcome>(
        [&](auto done) { a.peer->setLocalDescription({.type = "rollback", .sdp = ""}, done); });
    EXPECT_NE(why.find("rollback"), std::string::npos) << why;
    EXPECT_EQ(a.peer->states().signaling, "have-local-offer");
}

struct CallShape {
    const char* name;
    bool offererVideo;
    bool answererVideo;
    std::vector<std::string> offererGets;
    std::vector<std::string> answererGets;
};

void PrintTo(const CallShape& shape, std::ostream* out) { *out << shape.name; }

class CallShapeTest : public EngineTest, public ::testing::WithParamInterface<CallShape> {};

// A voice call answered to a video offer and the reverse: each side gets what the other sends on an
// m-line the offer has.
TEST_P(CallShapeTest, EachSideGetsWhatTheOtherSends) {
    const CallShape& shape = GetParam();
    makePeer(a);
    makePeer(b);
    send(a, open(true, shape.offererVideo), "a");
    // The answerer adds its tracks once the offer is in, as a page that answers later does.
    negotiate(a, b, [&] { send(b, open(true, shape.answererVideo), "b"); });
    ASSERT_TRUE(b.waitFor([&] { return b.tracks.size() == shape.answererGets.size(); }));
    ASSERT_TRUE(a.waitFor([&] { return a.tracks.size() == shape.offererGets.size(); }));
    EXPECT_EQ(kinds(a), shape.offererGets);
    EXPECT_EQ(kinds(b), shape.answererGets);
    for (const auto& kind : shape.offererGets) EXPECT_GT(inboundBytes(a, kind), 0u) << kind;
    for (const auto& kind : shape.answererGets) EXPECT_GT(inboundBytes(b, kind), 0u) << kind;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CallShapeTest,
    ::testing::Values(CallShape{"VideoOfferVoiceAnswer", true, false, {"audio"}, {"audio", "video"}},
                      CallShape{"VoiceOfferVideoAnswer", false, true, {"audio"}, {"audio"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo::platform::rtc
