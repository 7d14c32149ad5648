// The calls commands over a fake engine: arguments, which window owns what, what goes when a page
// goes, and the shapes of answers and events pages receive.

#include <mutex>
#include <thread>

#include "test_support.hpp"

namespace lumo {
namespace {

using namespace platform;
using lumo::testing::HostFixture;

// Runs an engine callback on a thread of its own, as the real engine's streaming threads do.
class EngineThreads {
public:
    // The thread starts at once, so a task may run before this call returns. Finished threads stay
    // in the list until the destructor.
    void run(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(task));
    }
    // Clearing the list joins every thread, so no task outlives this object. The lock is held
    // during the joins, so a task still running then must not call run().
    ~EngineThreads() {
        std::lock_guard lock(mutex_);
        threads_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::jthread> threads_;
};

// Shared by the engine and the peers and meters it makes, which hold a reference to it. The
// counters follow constructors and destructors, so they tell how many objects are alive, not how
// many were asked for.
struct FakeRecord {
    std::vector<std::string> log;
    int livePeers = 0;
    int liveMeters = 0;
};

// A peer with canned answers. Most operations answer from another thread, which makes the commands
// bring the result back to the window thread, while addIceCandidate answers before it returns. Log
// entries are written in the call itself, before any thread starts, so their order is that of the
// commands.
class FakePeer : public PeerConnection {
public:
    // The record and the threads belong to the engine, which therefore has to outlive its peers.
    FakePeer(FakeRecord& record, EngineThreads& threads, PeerEvents events, TrackEvents remote)
        : record_(record), threads_(threads), events(std::move(events)), remote(std::move(remote)) {
        ++record_.livePeers;
    }
    // Ends the remote tracks as the interface promises for a destroyed peer. onEnded runs right
    // here, on the thread that destroys it.
    ~FakePeer() override {
        --record_.livePeers;
        for (const auto& id : remoteTracks) remote.onEnded(id);
    }
    std::string addTrack(const std::string& trackId, const std::string& streamId) override {
        record_.log.push_back("add " + trackId + " " + streamId);
        return "sender-1";
    }
    void replaceTrack(const std::string& senderId, const std::string& trackId) override {
        // The quotes make an empty track id visible in the log, as in "replace sender-1 ''".
        record_.log.push_back("replace " + senderId + " '" + trackId + "'");
    }
    void createOffer(Done<SessionDescription> done) override {
        // The callback is copied into the task, since this call returns before the answer is
        // given.
        threads_.run([done] { done(Outcome<SessionDescription>::ok({"offer", "v=0 offer"})); });
    }
    void createAnswer(Done<SessionDescription> done) override {
        // Creating an answer fails in every case, which gives the tests an engine error that
        // arrives asynchronously.
        threads_.run([done] { done(Outcome<SessionDescription>::failed("描述无效：没有远端描述")); });
    }
    void setLocalDescription(const SessionDescription& d, Done<DescriptionOutcome> done) override {
        record_.log.push_back("local " + d.type);
        threads_.run([done] {
            // Just the signaling state is set; the other three keep their default "new", and the
            // test expects all four in the answer.
            done(Outcome<DescriptionOutcome>::ok({PeerStates{.signaling = "have-local-offer"}, "v=0 local", ""}));
        });
    }
    void setRemoteDescription(const SessionDescription& d, Done<DescriptionOutcome> done) override {
        record_.log.push_back("remote " + d.type + " " + d.sdp);
        threads_.run([done] { done(Outcome<DescriptionOutcome>::failed("描述无效：无法解析 SDP")); });
    }
    void addIceCandidate(const IceCandidate& c, Done<Nothing> done) override {
        // A dash stands for an absent value, so a missing line index can be told from index 0.
        record_.log.push_back("candidate '" + c.candidate + "' " + c.sdpMid.value_or("-") + " " +
                              (c.sdpMLineIndex ? std::to_string(*c.sdpMLineIndex) : "-"));
        done(Outcome<Nothing>::ok({}));
    }
    void stats(Done<std::vector<RtpStats>> done) override {
        // The counters left unset here, such as bytesSent, must be missing from the JSON the page
        // gets, not sent as zero.
        RtpStats in{.id = "in-1", .type = "inbound-rtp", .kind = "audio", .timestamp = 1000};
        in.bytesReceived = 120;
        in.packetsReceived = 3;
        in.audioLevel = 0.5;
        threads_.run([done, in] { done(Outcome<std::vector<RtpStats>>::ok({in})); });
    }
    PeerStates states() const override { return {}; }

    // Public so that a test can fire the engine's events by hand.
    PeerEvents events;
    TrackEvents remote;
    // Filled by a test; each id listed here is reported as ended when the peer is destroyed.
    std::vector<std::string> remoteTracks;

private:
    FakeRecord& record_;
    EngineThreads& threads_;
};

// Counts itself while it exists, so a meter that was not released shows up in liveMeters.
class FakeMeter : public Subscription {
public:
    explicit FakeMeter(FakeRecord& record) : record_(record) { ++record_.liveMeters; }
    ~FakeMeter() override { --record_.liveMeters; }

private:
    FakeRecord& record_;
};

class FakeEngine : public RtcEngine {
public:
    std::vector<MediaDevice> devices() override { return {{"mic-1", "audioinput", "麦克风"}}; }
    std::vector<TrackInfo> openMedia(const MediaRequest& request, TrackEvents events) override {
        // Thrown before any track is made, so a failed open leaves no id used and no events
        // stored.
        if (request.audio.deviceId == "gone") throw PlatformError("无法打开设备：gone");
        std::vector<TrackInfo> tracks;
        // Ids count up over the engine's life, audio before video: a first request for both gives
        // track-1 and track-2.
        if (request.audio.wanted) tracks.push_back({"track-" + std::to_string(++last_), "audio", "麦克风", "mic-1"});
        if (request.video.wanted) tracks.push_back({"track-" + std::to_string(++last_), "video", "摄像头", "cam-1"});
        // Each track keeps its own copy of the callbacks, so it can be ended by id later on.
        for (const auto& t : tracks) trackEvents[t.id] = events;
        return tracks;
    }
    void setTrackEnabled(const std::string& trackId, bool enabled) override {
        record.log.push_back("enable " + trackId + " " + (enabled ? "on" : "off"));
    }
    void stopTrack(const std::string& trackId) override {
        record.log.push_back("stop " + trackId);
        // The end is reported before stopTrack returns, so the caller has to cope with onEnded in
        // the middle of its own call. An id that was not opened here makes at() throw.
        trackEvents.at(trackId).onEnded(trackId);
    }
    std::unique_ptr<PeerConnection> createPeer(const RtcConfiguration& c, PeerEvents events,
                                               TrackEvents remote) override {
        lastConfiguration = c;
        auto peer = std::make_unique<FakePeer>(record, threads, std::move(events), std::move(remote));
        // Not an owner: the pointer is valid until the caller destroys the peer.
        lastPeer = peer.get();
        return peer;
    }
    std::unique_ptr<Subscription> watchVideo(const std::string& trackId,
                                             std::function<void(const VideoFrame&)>) override {
        throw PlatformError("找不到媒体轨道：" + trackId);
    }
    std::unique_ptr<Subscription> watchLevel(const std::string&, std::function<void(double)> onLevel) override {
        // Keeps the latest callback whatever the track, and destroying the meter does not clear
        // it.
        lastLevel = std::move(onLevel);
        return std::make_unique<FakeMeter>(record);
    }

    // Declared before the threads and so destroyed after them: tasks are joined while the record
    // still exists.
    FakeRecord record;
    EngineThreads threads;
    std::map<std::string, TrackEvents> trackEvents;
    FakePeer* lastPeer = nullptr;
    RtcConfiguration lastConfiguration;
    std::function<void(double)> lastLevel;

private:
    int last_ = 0;
};

// A host with a fake engine plugged in. The engine is a member of this struct and would be
// destroyed before the app in the base, while peers and meters held by the app refer to the
// engine's record. That is why the destructor resets the app first.
struct RtcHost : HostFixture {
    FakeEngine engine;
    // The app already exists when this runs, so the commands have to find an engine that was set
    // after the app was built.
    RtcHost() { fake.rtcEngine = &engine; }
    // The host goes before its engine, as the real platform's engine outlives the App.
    ~RtcHost() { app.reset(); }

    // Returns the error text of a call that must fail. A reply without an ok key counts as
    // resolved and fails the test.
    std::string rejection(const std::string& label, const std::string& cmd, Json args) {
        const Json r = invoke(label, cmd, std::move(args));
        EXPECT_FALSE(r.value("ok", true)) << cmd << " resolved: " << r.dump();
        return r.value("error", std::string());
    }
    // An empty configuration is valid: no ICE servers and the default transport policy.
    std::string openPeer(const std::string& label = "main") {
        return resolved(label, "rtc|peer_create", {{"configuration", Json::object()}})["peerId"];
    }
    // Just audio is asked for, so the first track is the microphone.
    std::string openMicrophone(const std::string& label = "main") {
        return resolved(label, "rtc|media_open", {{"audio", true}})["tracks"][0]["id"];
    }
    // The `rtc` events delivered to a window's page so far.
    std::vector<Json> rtcEvents(const std::string& label) {
        std::vector<Json> events;
        for (const auto& d : fake.deliveries) {
            const Json message = Json::parse(d.json);
            // Channel messages have no event key; the empty default lets them drop out here along
            // with events of other names.
            if (d.label == label && message.value("event", "") == "rtc") events.push_back(message["payload"]);
        }
        return events;
    }
    bool waitForEvents(const std::string& label, std::size_t count) {
        // Waits for at least this many, so extra events do not end in a timeout; comparing the
        // full list afterwards catches them.
        return fake.runUntil([&] { return rtcEvents(label).size() >= count; });
    }
};

TEST(RtcCommands, EveryCommandRejectsWithoutAnEngine) {
    HostFixture host;
    for (const char* cmd :
         {"rtc|devices", "rtc|media_open", "rtc|track_enable", "rtc|track_stop", "rtc|track_meter", "rtc|peer_create",
          "rtc|peer_add_track", "rtc|peer_replace_track", "rtc|peer_create_offer", "rtc|peer_create_answer",
          "rtc|peer_set_local", "rtc|peer_set_remote", "rtc|peer_add_candidate", "rtc|peer_stats", "rtc|peer_close"}) {
        // One set of arguments serves all commands and lacks what some of them need, such as the
        // configuration of peer_create. The same error each time shows that the engine is checked
        // before the arguments.
        const Json r = host.invoke("main", cmd, {{"peerId", "peer-1"}, {"trackId", "t"}, {"audio", true}});
        EXPECT_EQ(r.value("error", ""), "通话引擎不可用：本平台没有 WebRTC 引擎") << cmd;
    }
}

// One call that must fail, with the exact text the page should see.
struct BadCall {
    const char* cmd;
    Json args;  // "$peer" is replaced by a peer of the page
    const char* error;
};

TEST(RtcCommands, BadArgumentsAreRejectedNamingTheCause) {
    // Some texts come from the commands and some from the fake engine. "rollback" as a remote type
    // is refused by the command itself, since the fake would have answered that the SDP cannot be
    // parsed. The "gone" device is the engine's own error, passed on unchanged.
    const BadCall cases[] = {
        {"rtc|media_open", Json::object(), "参数错误：audio 与 video 至少要一个"},
        {"rtc|media_open", {{"audio", 5}}, "参数错误：audio 类型不符"},
        {"rtc|media_open", {{"audio", {{"deviceId", "gone"}}}}, "无法打开设备：gone"},
        {"rtc|peer_create", Json::object(), "参数错误：缺少 configuration"},
        {"rtc|peer_create",
         {{"configuration", {{"iceServers", {{{"urls", "http://x"}}}}}}},
         "参数错误：不支持的 ICE 地址 http://x"},
        {"rtc|peer_create",
         {{"configuration", {{"iceTransportPolicy", "none"}}}},
         "参数错误：iceTransportPolicy 只能是 all 或 relay"},
        {"rtc|peer_set_remote", {{"peerId", "$peer"}, {"type", "rollback"}, {"sdp", ""}}, "描述无效：类型 rollback"},
        {"rtc|peer_add_candidate",
         {{"peerId", "$peer"}, {"candidate", "candidate:1 1 udp 1 10.0.0.1 9 typ host"}},
         "参数错误：sdpMid 与 sdpMLineIndex 不能都为空"},
        {"rtc|peer_add_track", {{"peerId", "$peer"}, {"trackId", "nope"}, {"streamId", "s"}}, "找不到媒体轨道：nope"},
        {"rtc|peer_close", {{"peerId", "peer-99"}}, "找不到连接：peer-99"},
        {"rtc|track_enable", {{"trackId", "nope"}, {"enabled", true}}, "找不到媒体轨道：nope"},
        {"rtc|track_meter", {{"trackId", "nope"}}, "参数错误：缺少 on"},
    };
    for (const auto& c : cases) {
        // A new host for each case, so peers and track ids from one case cannot affect the next.
        RtcHost host;
        Json args = c.args;
        // Peer ids are known once the peer exists, so the real one is put in here. A literal id
        // such as peer-99 is left alone and stays unknown.
        if (args.value("peerId", "") == "$peer") args["peerId"] = host.openPeer();
        EXPECT_EQ(host.rejection("main", c.cmd, args), c.error) << c.cmd << " " << c.args.dump();
    }
}

TEST(RtcCommands, APageCannotTouchAnotherWindowsPeerOrTrack) {
    RtcHost host;
    const auto peer = host.openPeer("main");
    const auto track = host.openMicrophone("main");
    // The second window needs a peer of its own, so that adding the track below fails because of
    // the track and not the peer.
    const auto otherPeer = host.openPeer("other");

    // The error is the same as for an id that does not exist, so a page learns nothing about the
    // peers of other windows.
    EXPECT_EQ(host.rejection("other", "rtc|peer_create_offer", {{"peerId", peer}}), "找不到连接：" + peer);
    EXPECT_EQ(host.rejection("other", "rtc|peer_close", {{"peerId", peer}}), "找不到连接：" + peer);
    EXPECT_EQ(host.rejection("other", "rtc|track_stop", {{"trackId", track}}), "找不到媒体轨道：" + track);
    EXPECT_EQ(
        host.rejection("other", "rtc|peer_add_track", {{"peerId", otherPeer}, {"trackId", track}, {"streamId", "s"}}),
        "找不到媒体轨道：" + track);
    EXPECT_EQ(host.rejection("other", "rtc|track_meter", {{"trackId", track}, {"on", true}}),
              "找不到媒体轨道：" + track);
    // Opening peers and microphones logs nothing, so an empty log means none of the refused calls
    // reached the engine. The front() is evaluated only when the check fails, when there is an
    // entry to show.
    EXPECT_TRUE(host.engine.record.log.empty()) << host.engine.record.log.front();
    // Both peers are still alive, including the one the other window tried to close.
    EXPECT_EQ(host.engine.record.livePeers, 2);
}

// Runs for both ways a page goes: a new page arriving in the same window, and the window being
// destroyed.
class PageGone : public ::testing::TestWithParam<WindowEventKind> {};

TEST_P(PageGone, EverythingThePageMadeIsClosedAndNothingIsSentToTheNextPage) {
    RtcHost host;
    const auto peer = host.openPeer("main");
    const auto track = host.openMicrophone("main");
    host.resolved("main", "rtc|track_meter", {{"trackId", track}, {"on", true}});
    // Belongs to another window and has to survive the cleanup of the first.
    const auto kept = host.openPeer("other");
    ASSERT_EQ(host.engine.record.livePeers, 2);

    // The cleanup has to be finished when this returns, since the counters are read without
    // pumping the loop.
    host.fake.emit({GetParam(), "main"});
    EXPECT_EQ(host.engine.record.livePeers, 1);
    EXPECT_EQ(host.engine.record.liveMeters, 0);
    // The microphone is stopped exactly once, and no other call is logged on the engine.
    EXPECT_EQ(host.engine.record.log, std::vector<std::string>{"stop " + track});
    // Stopping the track made the fake report its end during the cleanup. Pumping for 50 ms would
    // bring out such an event if it had been queued for the page.
    host.fake.runUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(host.rtcEvents("main").empty()) << host.rtcEvents("main").front().dump();
    // The old id is unknown even to a page under the same window label.
    EXPECT_EQ(host.rejection("main", "rtc|peer_stats", {{"peerId", peer}}), "找不到连接：" + peer);
    // Closing it must succeed, which shows that the other window's peer is still registered and
    // not just alive.
    host.resolved("other", "rtc|peer_close", {{"peerId", kept}});
}

INSTANTIATE_TEST_SUITE_P(RtcCommands, PageGone,
                         ::testing::Values(WindowEventKind::PageCommitted, WindowEventKind::Destroyed));

TEST(RtcCommands, EngineAnswersComeBackAsTheContractShapesThem) {
    RtcHost host;
    const auto peer = host.openPeer();
    EXPECT_EQ(host.resolved("main", "rtc|peer_create_offer", {{"peerId", peer}}),
              (Json{{"type", "offer"}, {"sdp", "v=0 offer"}}));
    // States that did not change are sent too, and an empty remoteSdp is sent as an empty string.
    EXPECT_EQ(host.resolved("main", "rtc|peer_set_local", {{"peerId", peer}, {"type", "offer"}, {"sdp", "v=0 offer"}}),
              (Json{{"states",
                     {{"signaling", "have-local-offer"},
                      {"connection", "new"},
                      {"iceConnection", "new"},
                      {"iceGathering", "new"}}},
                    {"localSdp", "v=0 local"},
                    {"remoteSdp", ""}}));
    // A failure from the engine's thread becomes an ordinary rejection with the engine's text
    // unchanged.
    EXPECT_EQ(host.rejection("main", "rtc|peer_set_remote", {{"peerId", peer}, {"type", "answer"}, {"sdp", "x"}}),
              "描述无效：无法解析 SDP");
    EXPECT_EQ(host.rejection("main", "rtc|peer_create_answer", {{"peerId", peer}}), "描述无效：没有远端描述");
    // Exact comparison: the counters the engine left unset may not appear, not even as null.
    EXPECT_EQ(host.resolved("main", "rtc|peer_stats", {{"peerId", peer}}), (Json::array({{{"id", "in-1"},
                                                                                          {"type", "inbound-rtp"},
                                                                                          {"kind", "audio"},
                                                                                          {"timestamp", 1000.0},
                                                                                          {"bytesReceived", 120},
                                                                                          {"packetsReceived", 3},
                                                                                          {"audioLevel", 0.5}}})));
    // End of candidates needs neither mid nor index.
    host.resolved("main", "rtc|peer_add_candidate", {{"peerId", peer}, {"candidate", ""}});
    // A null sdpMid counts as absent, and line index 0 counts as given, so this candidate has the
    // one reference it needs.
    host.resolved("main", "rtc|peer_add_candidate",
                  {{"peerId", peer}, {"candidate", "candidate:1"}, {"sdpMid", nullptr}, {"sdpMLineIndex", 0}});
    // Offers, answers and stats are not logged by the fake, so four entries remain.
    EXPECT_EQ(host.engine.record.log, (std::vector<std::string>{"local offer", "remote answer x", "candidate '' - -",
                                                                "candidate 'candidate:1' - 0"}));
}

TEST(RtcCommands, ConfigurationAndTracksReachTheEngine) {
    RtcHost host;
    // Covers both forms of urls, a single string and a list. The first server also has no username
    // or credential.
    const auto peer = host.resolved("main", "rtc|peer_create",
                                    {{"configuration",
                                      {{"iceServers",
                                        {{{"urls", "stun:stun.example:3478"}},
                                         {{"urls", {"turn:turn.example:3478?transport=udp", "turns:turn.example:5349"}},
                                          {"username", "u"},
                                          {"credential", "p"}}}},
                                       {"iceTransportPolicy", "relay"}}}})["peerId"];
    const auto& c = host.engine.lastConfiguration;
    EXPECT_TRUE(c.relayOnly);
    ASSERT_EQ(c.iceServers.size(), 2u);
    EXPECT_EQ(c.iceServers[1].urls,
              (std::vector<std::string>{"turn:turn.example:3478?transport=udp", "turns:turn.example:5349"}));
    EXPECT_EQ(c.iceServers[1].username, "u");

    // Audio names its device while video is just true, the two ways of asking for a track.
    const Json media = host.resolved("main", "rtc|media_open", {{"audio", {{"deviceId", "mic-1"}}}, {"video", true}});
    // The first track of a new engine, so its id is known to be track-1; the camera below becomes
    // track-2.
    EXPECT_EQ(media["tracks"][0],
              (Json{{"id", "track-1"}, {"kind", "audio"}, {"label", "麦克风"}, {"deviceId", "mic-1"}}));
    EXPECT_EQ(media["tracks"][1]["kind"], "video");
    const std::string streamId = media["streamId"];
    EXPECT_EQ(
        host.resolved("main", "rtc|peer_add_track", {{"peerId", peer}, {"trackId", "track-1"}, {"streamId", streamId}}),
        (Json{{"senderId", "sender-1"}}));
    // A null track means send nothing, which the engine interface expresses as an empty id, hence
    // the '' in the log.
    host.resolved("main", "rtc|peer_replace_track", {{"peerId", peer}, {"senderId", "sender-1"}, {"trackId", nullptr}});
    host.resolved("main", "rtc|track_enable", {{"trackId", "track-2"}, {"enabled", false}});
    EXPECT_EQ(host.engine.record.log,
              (std::vector<std::string>{"add track-1 " + streamId, "replace sender-1 ''", "enable track-2 off"}));
}

TEST(RtcCommands, EngineEventsReachThePageThatMadeThePeer) {
    RtcHost host;
    const auto peer = host.openPeer("main");
    const auto track = host.openMicrophone("main");
    host.resolved("main", "rtc|track_meter", {{"trackId", track}, {"on", true}});
    // Valid until peer_close below destroys the peer, and not used after that.
    FakePeer& engine = *host.engine.lastPeer;
    // Gives the peer a remote track to end when it is closed.
    engine.remoteTracks = {"track-9"};
    // All five callbacks come from one engine thread in a fixed order: two candidates, a track,
    // the states and a level.
    host.engine.threads.run([&] {
        engine.events.onIceCandidate(IceCandidate{"candidate:1 1 udp 1 10.0.0.1 9 typ host", "0", 0});
        // No candidate means gathering is complete; the page receives it as a null candidate.
        engine.events.onIceCandidate(std::nullopt);
        // The empty device id of a remote track is left out of the JSON, as the expected track
        // shows.
        engine.events.onTrack({"track-9", "video", "video", ""}, {"stream-b"});
        engine.events.onStates({.signaling = "stable",
                                .connection = "connected",
                                .iceConnection = "connected",
                                .iceGathering = "complete"});
        host.engine.lastLevel(0.25);
    });
    // Five delivered events mean every callback above was called, so the peer can be closed
    // without the thread still needing it.
    ASSERT_TRUE(host.waitForEvents("main", 5));
    // Destroying the peer reports track-9 as ended, which is the sixth event.
    host.resolved("main", "rtc|peer_close", {{"peerId", peer}});
    host.engine.threads.run([&] { host.engine.trackEvents.at(track).onEnded(track); });  // the microphone was lost
    // Five events from before, one for the remote track and one for the microphone.
    ASSERT_TRUE(host.waitForEvents("main", 7));

    const std::vector<Json> expected{
        {{"peerId", peer},
         {"type", "icecandidate"},
         {"candidate",
          {{"candidate", "candidate:1 1 udp 1 10.0.0.1 9 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}},
        {{"peerId", peer}, {"type", "icecandidate"}, {"candidate", nullptr}},
        {{"peerId", peer},
         {"type", "track"},
         {"track", {{"id", "track-9"}, {"kind", "video"}, {"label", "video"}}},
         {"streamIds", {"stream-b"}}},
        {{"peerId", peer},
         {"type", "states"},
         {"states",
          {{"signaling", "stable"},
           {"connection", "connected"},
           {"iceConnection", "connected"},
           {"iceGathering", "complete"}}}},
        {{"type", "level"}, {"trackId", track}, {"level", 0.25}},
        {{"type", "ended"}, {"trackId", "track-9"}},
        {{"type", "ended"}, {"trackId", track}},
    };
    // A copy, because the level event is moved within it before the comparison.
    auto events = host.rtcEvents("main");
    // The level comes straight from the meter's thread; the others keep their order.
    auto level = std::find_if(events.begin(), events.end(), [](const Json& e) { return e["type"] == "level"; });
    ASSERT_NE(level, events.end());
    // Copied first, since erasing makes the iterator invalid.
    const Json levelEvent = *level;
    events.erase(level);
    // Index 4 is the level's place in the expected list, after two candidates, the track and the
    // states. Wherever it arrived, the other six keep their relative order and are still checked
    // for it.
    events.insert(events.begin() + 4, levelEvent);
    EXPECT_EQ(events, expected);
    // A window that made no peer must not hear of any of this.
    EXPECT_TRUE(host.rtcEvents("other").empty());
}

}  // namespace
}  // namespace lumo
