// One-to-one calls as the other side sees them: every device of the callee
// rings, the one that answers alone gets the signalling, the others hear that
// the call was answered or declined elsewhere; nothing stays in the offline list.

#include <gtest/gtest.h>

#include "call_harness.hpp"

using namespace lumo::test;

namespace {

// 张三 (1) calls 李四 (2), who is signed in on a computer and on a phone.
class OneToOneCall : public testing::Test {
protected:
    // The devices below read the server's port in their initializers, so the server has to stay
    // the first member. Destruction runs the other way round, and the devices are gone before the
    // server is.
    CallServer server_;
    Device zhang_{server_.port(), "13800000001", 1, "zhang-web"};
    // This device and the next share one telephone and uid, so the token sent with a request is
    // what tells the server which of the two is acting.
    Device liWeb_{server_.port(), "13800000002", 2, "li-web"};
    Device liPhone_{server_.port(), "13800000002", 2, "li-phone", "phone"};

    // The one message that reached the device since the last look.
    PushMessage only(Device& device, const std::string& action) {
        auto got = server_.pending(device);
        // The whole list is compared, so a surplus message fails just as a missing one does: 902
        // followed by 928 is not {"902"}.
        EXPECT_EQ(actionsOf(got), std::vector<std::string>{action}) << "at user " << device.uid;
        // EXPECT_EQ lets the test run on, so an empty message stands in for a missing one; front()
        // on an empty vector would be undefined behaviour.
        return got.empty() ? PushMessage{} : got.front();
    }

    // Starts a voice call from user 1 and takes the invitation off both callee devices, so later
    // looks see only what came after it. An ASSERT that fails in here leaves this function alone,
    // and the calling test continues.
    void ring() {
        ASSERT_EQ(server_.form("/webrtc/voice", zhang_.token, {{"targetId", "2"}, {"audio", "true"}})["code"], 200);
        for (auto* device : {&liWeb_, &liPhone_}) {
            auto invitation = only(*device, "900");
            EXPECT_EQ(invitation.sender(), "1");
            EXPECT_EQ(invitation.receiver(), "2");
        }
    }
};

}  // namespace

TEST_F(OneToOneCall, RingAcceptSignalAndHangUpReachOnlyTheDevicesInTheCall) {
    ring();
    // targetId names the other party, so the callee passes the caller's uid, 1.
    ASSERT_EQ(
        server_.form("/webrtc/accept", liWeb_.token, {{"targetId", "1"}, {"audio", "true"}, {"video", "true"}})["code"],
        200);
    EXPECT_EQ(only(zhang_, "902").sender(), "2");
    // The sender of 928 is the caller, as in the invitation, and not user 2 who answered.
    EXPECT_EQ(only(liPhone_, "928").sender(), "1");

    // The line ends and the final CRLF are part of the comparison below, so the relay must not
    // trim or normalize the text.
    const std::string offer = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=offer\r\n";
    const std::string answer = "v=0\r\no=- 3 4 IN IP4 127.0.0.1\r\ns=answer\r\n";
    const std::string callerIce = R"({"candidate":"candidate:1 1 udp 1 10.0.0.1 5000 typ host","sdpMid":"0"})";
    const std::string calleeIce = R"({"sdp":"candidate:2 1 udp 1 10.0.0.2 6000 typ host","adapterType":"UNKNOWN"})";
    // The body names only the receiver. The sender "1" checked below has to come from the session
    // behind the token.
    ASSERT_EQ(server_.post("/webrtc/transmit/offer", zhang_.token, {{"uid", 2}, {"content", offer}})["code"], 200);
    auto gotOffer = only(liWeb_, "908");
    EXPECT_EQ(gotOffer.content(), offer);
    EXPECT_EQ(gotOffer.sender(), "1");

    ASSERT_EQ(server_.post("/webrtc/transmit/answer", liWeb_.token, {{"uid", 1}, {"content", answer}})["code"], 200);
    EXPECT_EQ(only(zhang_, "909").content(), answer);

    ASSERT_EQ(server_.post("/webrtc/transmit/ice", zhang_.token, {{"uid", 2}, {"content", callerIce}})["code"], 200);
    EXPECT_EQ(only(liWeb_, "907").content(), callerIce);
    // The callee's candidate may come as an object; it travels as its JSON text.
    ASSERT_EQ(
        server_.post("/webrtc/transmit/ice", liWeb_.token, {{"uid", 1}, {"content", json::parse(calleeIce)}})["code"],
        200);
    // Both sides are parsed because writing an object out as text may change key order or spacing.
    // The caller's candidate was sent as a string and is compared byte for byte.
    EXPECT_EQ(json::parse(only(zhang_, "907").content()), json::parse(calleeIce));

    // The phone that did not answer can neither signal nor end the call.
    EXPECT_NE(server_.post("/webrtc/transmit/answer", liPhone_.token, {{"uid", 1}, {"content", answer}})["code"], 200);
    // A refused hang-up must also leave the call standing: the caller's own hang-up next still has
    // to answer 200 and reach the computer.
    EXPECT_NE(server_.form("/webrtc/hangup", liPhone_.token, {{"targetId", "1"}})["code"], 200);

    ASSERT_EQ(server_.form("/webrtc/hangup", zhang_.token, {{"targetId", "2"}})["code"], 200);
    EXPECT_EQ(only(liWeb_, "905").sender(), "1");
    // The phone was last read at its 928, so this one look covers the offer, the answer, both
    // candidates and the hang-up.
    EXPECT_TRUE(server_.pending(liPhone_).empty()) << "the phone got signalling or the hang-up";
    EXPECT_TRUE(server_.pending(zhang_).empty());
    // The same request answered 200 while the call was up.
    EXPECT_NE(server_.post("/webrtc/transmit/offer", zhang_.token, {{"uid", 2}, {"content", offer}})["code"], 200)
        << "signalling after the hang-up";

    for (auto* device : {&zhang_, &liWeb_}) {
        auto offline = call(server_.port(), boost::beast::http::verb::get, "/message/lookup/offline", device->token);
        // Only actions starting with 9, as all call messages here do, are ruled out; other records
        // may be in the list.
        for (const auto& m : offline["data"])
            EXPECT_FALSE(m["action"].get<std::string>().starts_with("9")) << "kept for later: " << m;
    }
}

// Busy and reject come from one device of the callee: the caller hears it, and
// the callee's other devices stop ringing.
TEST_F(OneToOneCall, DecliningOnOneDeviceReachesTheCallerAndSilencesTheOthers) {
    struct Case {
        const char* path;
        const char* toCaller;
    } cases[] = {{"/webrtc/busy", "904"}, {"/webrtc/reject", "903"}};
    // Both rounds use one server, so the second ring() also proves that a declined call leaves the
    // two users free to call again. Each round must read every device empty, or leftovers would
    // fail the next invitation check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ring();
        ASSERT_EQ(server_.form(c.path, liPhone_.token, {{"targetId", "1"}})["code"], 200);
        EXPECT_EQ(only(zhang_, c.toCaller).sender(), "2");
        EXPECT_EQ(only(liWeb_, "929").sender(), "1");
        EXPECT_TRUE(server_.pending(liPhone_).empty());
        // This device was ringing too, but declining on the phone ended the call for the whole
        // user.
        EXPECT_NE(server_.form("/webrtc/accept", liWeb_.token, {{"targetId", "1"}})["code"], 200)
            << "answering a declined call";
    }
}

TEST_F(OneToOneCall, CancellingReachesEveryRingingDeviceWithTheCallsKind) {
    // ring() is not used here because it starts a voice call and expects 900, while a video call
    // rings with 901.
    ASSERT_EQ(
        server_.form("/webrtc/video", zhang_.token, {{"targetId", "2"}, {"audio", "true"}, {"video", "true"}})["code"],
        200);
    EXPECT_EQ(actionsOf(server_.pending(liWeb_)), std::vector<std::string>{"901"});
    EXPECT_EQ(actionsOf(server_.pending(liPhone_)), std::vector<std::string>{"901"});
    // The type sent here differs from the content "1" expected in the 906, so a server that merely
    // passed the request's value on would fail.
    ASSERT_EQ(server_.form("/webrtc/cancel", zhang_.token, {{"targetId", "2"}, {"type", "0"}})["code"], 200);
    EXPECT_EQ(only(liWeb_, "906").content(), "1") << "the kind is the call's";
    EXPECT_EQ(only(liPhone_, "906").content(), "1");
}

TEST(OneToOneCallTimeout, AnInvitationNobodyAnswersStopsRingingAtTheRingTime) {
    CallServer server({"--limit", "call-ring-s=1"});
    Device zhang(server.port(), "13800000001", 1, "zhang-web");
    Device li(server.port(), "13800000002", 2, "li-web");
    ASSERT_EQ(server.form("/webrtc/voice", zhang.token, {{"targetId", "2"}, {"audio", "true"}})["code"], 200);
    auto invitation = li.push->nextMessage();
    ASSERT_TRUE(invitation);
    EXPECT_EQ(invitation->action(), "900");
    // Twenty seconds is an upper bound for slow machines; the wait ends as soon as the message
    // arrives, normally soon after the one-second ring time.
    auto cancelled = li.push->nextMessage(std::chrono::seconds(20));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->action(), "906");
    EXPECT_EQ(cancelled->sender(), "1");
    EXPECT_NE(server.form("/webrtc/accept", li.token, {{"targetId", "1"}})["code"], 200) << "answering too late";
}

TEST(OneToOneCallDeviceLost, ACalleeWhoseDeviceStaysAwayHasHungUp) {
    CallServer server({"--limit", "call-reconnect-s=1"});
    Device zhang(server.port(), "13800000001", 1, "zhang-web");
    // Held by pointer so that the test can destroy this device while the server and the caller
    // live on.
    auto li = std::make_unique<Device>(server.port(), "13800000002", 2, "li-web");
    ASSERT_EQ(server.form("/webrtc/voice", zhang.token, {{"targetId", "2"}, {"audio", "true"}})["code"], 200);
    ASSERT_EQ(server.form("/webrtc/accept", li->token, {{"targetId", "1"}})["code"], 200);
    // The 902 is read first so that the next message on this connection can only be what follows
    // the lost device.
    auto accepted = zhang.push->nextMessage();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->action(), "902");
    li.reset();  // its only push connection closes
    auto hungUp = zhang.push->nextMessage(std::chrono::seconds(20));
    ASSERT_TRUE(hungUp);
    EXPECT_EQ(hungUp->action(), "905");
    // User 2 sent no hang-up request, yet the message names that user as its sender.
    EXPECT_EQ(hungUp->sender(), "2");
}
