// A group call as each member sees it: the invitation with every participant's
// name, answers, the mesh's signalling to one member at a time, a member added
// late, one who quits and hears nothing more, muting and the end of the meeting.

#include <gtest/gtest.h>

#include "call_harness.hpp"

using namespace lumo::test;

namespace {

// Every test starts its own server, so the same tag can be used again without meeting an earlier
// call.
constexpr const char* kTag = "uGroupCallTag0000000000000000001";

// Members of "Lumo 项目组": 张三 (1, the initiator), 李四 (2), 王五 (3), 赵六 (4).
class GroupCall : public testing::Test {
protected:
    // Has to precede the devices, whose initializers ask it for the port.
    CallServer server_;
    Device zhang_{server_.port(), "13800000001", 1, "zhang-web"};
    Device li_{server_.port(), "13800000002", 2, "li-web"};
    Device wang_{server_.port(), "13800000003", 3, "wang-web"};
    Device zhao_{server_.port(), "13800000004", 4, "zhao-web"};

    // Takes the body by value, so the caller's object stays as it was; a tag already in it is
    // replaced.
    json tagged(json body) {
        body["tag"] = kTag;
        return body;
    }
    // Uses EXPECT because fatal assertions need a void function. After a refusal the test goes on,
    // and the later message checks fail too.
    json ok(const std::string& path, const std::string& token, const json& body) {
        auto answer = server_.post(path, token, tagged(body));
        EXPECT_EQ(answer["code"], 200) << path << ": " << answer;
        return answer;
    }
    // (action, sender) of each message that reached the device.
    std::vector<std::pair<std::string, std::string>> seen(Device& device) {
        // Reading empties the device's queue, so each call reports only what arrived since the
        // previous one.
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& m : server_.pending(device)) {
            // A substring search fits both forms of extra: the bare tag, as in 910, and a JSON
            // object that contains it, as in 920.
            EXPECT_NE(m.extra().find(kTag), std::string::npos) << m.action() << " without the tag";
            out.emplace_back(m.action(), m.sender());
        }
        return out;
    }
    using Seen = std::vector<std::pair<std::string, std::string>>;

    // Searches the group list of user 2, who belongs to both groups the tests ask for.
    std::int64_t groupNamed(const std::string& name) {
        auto data = call(server_.port(), boost::beast::http::verb::get, "/account/data", li_.token);
        for (const auto& g : data["data"]["groupList"])
            if (g["name"] == name) return g["id"].get<std::int64_t>();
        // Records the failure without leaving, since a function with a return value cannot use
        // FAIL(); the 0 is just a filler.
        ADD_FAILURE() << "no group " << name;
        return 0;
    }
};

}  // namespace

TEST_F(GroupCall, ThreeMembersALateJoinAndAQuit) {
    // Each inner pair starts with a string, so the JSON library builds an object from uid to name,
    // not an array. The initiator is listed as well.
    ok("/webrtc/group/voice", zhang_.token, {{"member", {{"1", "张三"}, {"2", "李四"}, {"3", "王五"}}}});
    for (auto* invitee : {&li_, &wang_}) {
        auto got = server_.pending(*invitee);
        ASSERT_EQ(actionsOf(got), std::vector<std::string>{"910"});
        EXPECT_EQ(got[0].sender(), "1");
        EXPECT_EQ(got[0].extra(), kTag);
        // The content is JSON text; parsing it makes the comparison independent of key order.
        EXPECT_EQ(json::parse(got[0].content()), (json{{"1", "张三"}, {"2", "李四"}, {"3", "王五"}}));
    }
    // User 4 belongs to the chat group but was not listed, so being in the group alone does not
    // make a device ring.
    EXPECT_TRUE(server_.pending(zhao_).empty());

    ok("/webrtc/group/accept", li_.token, {{"audio", 1}, {"video", 0}});
    EXPECT_EQ(seen(zhang_), (Seen{{"912", "2"}}));
    EXPECT_EQ(seen(wang_), (Seen{{"912", "2"}})) << "a ringing member hears who answered";
    ok("/webrtc/group/accept", wang_.token, {{"audio", 1}, {"video", 0}});
    EXPECT_EQ(seen(zhang_), (Seen{{"912", "3"}}));
    // User 2 is already in the call and hears of user 3, but got no echo of its own answer.
    EXPECT_EQ(seen(li_), (Seen{{"912", "3"}}));

    // The earlier member offers to the later one: 张三 to 李四, 李四 to 王五.
    ok("/webrtc/group/transmit/offer", zhang_.token,
       {{"uid", 2}, {"description", "sdp 1-2"}, {"video", 0}, {"audio", 1}});
    auto offer = server_.pending(li_);
    ASSERT_EQ(actionsOf(offer), std::vector<std::string>{"920"});
    EXPECT_EQ(offer[0].content(), "sdp 1-2");
    // The offer's flags travel in extra together with the tag, while the description alone becomes
    // the content.
    EXPECT_EQ(json::parse(offer[0].extra()), (json{{"audio", 1}, {"video", 0}, {"tag", kTag}}));
    ok("/webrtc/group/transmit/answer", li_.token,
       {{"uid", 1}, {"description", "sdp 2-1"}, {"video", 0}, {"audio", 1}});
    auto answer = server_.pending(zhang_);
    ASSERT_EQ(actionsOf(answer), std::vector<std::string>{"921"});
    EXPECT_EQ(answer[0].content(), "sdp 2-1");
    ok("/webrtc/group/transmit/offer", li_.token, {{"uid", 3}, {"description", "sdp 2-3"}, {"video", 0}, {"audio", 1}});
    ok("/webrtc/group/transmit/ice", wang_.token, {{"uid", 2}, {"content", R"({"candidate":"c3"})"}});
    // User 3 sees the offer addressed to it and no copy of the candidate it sent itself.
    EXPECT_EQ(seen(wang_), (Seen{{"920", "2"}}));
    auto ice = server_.pending(li_);
    ASSERT_EQ(actionsOf(ice), std::vector<std::string>{"922"});
    EXPECT_EQ(ice[0].content(), R"({"candidate":"c3"})");
    // User 1 was last read at the 921, so this covers both the offer and the candidate exchanged
    // between users 2 and 3.
    EXPECT_TRUE(server_.pending(zhang_).empty()) << "signalling between two members reached a third";

    // 赵六 joins late.
    ok("/webrtc/group/add", zhang_.token,
       {{"member", {{"1", "张三"}, {"2", "李四"}, {"3", "王五"}}}, {"newMember", {{"4", "赵六"}}}, {"type", "10"}});
    auto invitation = server_.pending(zhao_);
    ASSERT_EQ(actionsOf(invitation), std::vector<std::string>{"910"});
    // The newcomer is told about all four participants, itself included, whereas the members
    // already there get only the new name in their 917.
    EXPECT_EQ(json::parse(invitation[0].content()), (json{{"1", "张三"}, {"2", "李四"}, {"3", "王五"}, {"4", "赵六"}}));
    for (auto* member : {&li_, &wang_}) {
        auto added = server_.pending(*member);
        ASSERT_EQ(actionsOf(added), std::vector<std::string>{"917"});
        EXPECT_EQ(json::parse(added[0].content()), (json{{"4", "赵六"}}));
    }
    ok("/webrtc/group/accept", zhao_.token, {{"audio", 1}, {"video", 0}});
    // User 1 has not been read since before the add, so a lone 912 also shows that whoever adds a
    // member gets no 917 back.
    for (auto* member : {&zhang_, &li_, &wang_}) EXPECT_EQ(seen(*member), (Seen{{"912", "4"}}));

    // 李四 quits: the others hear it, and nothing of the call reaches 李四 any more.
    auto quit = server_.form("/webrtc/group/quit", li_.token, {{"tag", kTag}});
    ASSERT_EQ(quit["code"], 200) << quit;
    // User 4, who joined last, is told of the quit like the others.
    for (auto* member : {&zhang_, &wang_, &zhao_}) EXPECT_EQ(seen(*member), (Seen{{"918", "2"}}));
    EXPECT_NE(server_.post("/webrtc/group/transmit/ice", li_.token, tagged({{"uid", 1}, {"content", "{}"}}))["code"],
              200);
    // User 3 is still in the call, so the refusal depends on the role and not on membership. The
    // call must survive it for the steps below.
    EXPECT_NE(server_.form("/webrtc/group/finish", wang_.token, {{"tag", kTag}})["code"], 200)
        << "only the initiator ends the meeting";

    ASSERT_EQ(server_.form("/webrtc/group/microphone/disable", zhang_.token, {{"tag", kTag}})["code"], 200);
    ASSERT_EQ(server_.form("/webrtc/group/finish", zhang_.token, {{"tag", kTag}})["code"], 200);
    // Both messages are read in one look, so their order counts: the muting has to arrive before
    // the end of the meeting.
    for (auto* member : {&wang_, &zhao_}) EXPECT_EQ(seen(*member), (Seen{{"925", "1"}, {"924", "1"}}));
    // User 2 was last read before quitting, so this look spans the quit itself, the muting and the
    // finish.
    EXPECT_TRUE(server_.pending(li_).empty()) << "the member who quit still hears the call";
    EXPECT_TRUE(server_.pending(zhang_).empty());
    EXPECT_NE(server_.form("/webrtc/group/microphone/resume", zhang_.token, {{"tag", kTag}})["code"], 200)
        << "the finished call is gone";
}

TEST_F(GroupCall, InviteesMustBelongToTheChatGroupOrBeContactsOfTheInitiator) {
    auto project = groupNamed("Lumo 项目组");  // 张三, 李四, 王五, 赵六
    auto dinner = groupNamed("周末约饭");      // 李四, 张三, 王五
    // When a chat group is named, membership in it decides: in the third case user 4 is a contact
    // of user 2 and is still refused for being outside the group. Without a group, contacts
    // decide. The names are empty because only the uids matter here.
    struct Case {
        const char* name;
        Device* initiator;
        json body;
        bool allowed;
    } cases[] = {
        {"friends, no chat group named", &zhang_, {{"member", {{"1", ""}, {"2", ""}, {"4", ""}}}}, true},
        {"members of the chat group named", &zhang_, {{"groupId", project}, {"member", {{"2", ""}, {"3", ""}}}}, true},
        {"a friend outside the chat group named", &li_, {{"groupId", dinner}, {"member", {{"4", ""}}}}, false},
        {"a stranger who shares no group", &wang_, {{"member", {{"6", ""}}}}, false},
        {"nobody but oneself", &zhang_, {{"member", {{"1", ""}}}}, false},
    };
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a tag of its own, uInviteRule1 to uInviteRule5, so none can run into the
        // call of another.
        c.body["tag"] = "uInviteRule" + std::to_string(++n);
        auto answer = server_.post("/webrtc/group/voice", c.initiator->token, c.body);
        // Any code other than 200 counts as a refusal; the exact value is not pinned.
        EXPECT_EQ(answer["code"] == 200, c.allowed) << answer;
        if (c.allowed) {
            // User 1 starts three of the cases, so an allowed call is ended at once and cannot
            // influence the answer to a later one.
            auto cancelled =
                server_.form("/webrtc/group/cancel", c.initiator->token, {{"tag", c.body["tag"].get<std::string>()}});
            EXPECT_EQ(cancelled["code"], 200);
        }
        // The messages are thrown away; reading them just keeps this case's invitations and
        // cancellations out of the next.
        for (auto* d : {&zhang_, &li_, &wang_, &zhao_}) server_.pending(*d);
    }
}

TEST(GroupCallTimeout, AnInviteeWhoNeverAnswersIsMarkedForTheOthersAndMayBeRungAgain) {
    // Long enough for 李四 to answer first on a loaded machine.
    CallServer server({"--limit", "call-ring-s=3"});
    Device zhang(server.port(), "13800000001", 1, "zhang-web");
    Device li(server.port(), "13800000002", 2, "li-web");
    Device wang(server.port(), "13800000003", 3, "wang-web");
    ASSERT_EQ(server.post("/webrtc/group/voice", zhang.token,
                          {{"member", {{"1", "张三"}, {"2", "李四"}, {"3", "王五"}}}, {"tag", kTag}})["code"],
              200);
    ASSERT_EQ(server.post("/webrtc/group/accept", li.token, {{"audio", 1}, {"video", 0}, {"tag", kTag}})["code"], 200);

    // 王五 never answers: both members in the call hear it once the ring time is over.
    for (auto* member : {&zhang, &li}) {
        std::vector<std::string> actions;
        // Collects messages up to the 923 that marks user 3 as not answering. Twenty seconds
        // without a message fails the test, so the loop cannot hang.
        while (actions.empty() || actions.back() != "923") {
            auto m = member->push->nextMessage(std::chrono::seconds(20));
            ASSERT_TRUE(m) << "user " << member->uid << " got only " << testing::PrintToString(actions);
            actions.push_back(m->action());
            if (m->action() == "923") {
                EXPECT_EQ(m->sender(), "3");
                EXPECT_EQ(m->extra(), kTag);
            }
        }
        // User 1 first hears that user 2 answered, while user 2 still has its own invitation
        // unread. Neither list may hold anything else before the 923.
        EXPECT_EQ(actions, (std::vector<std::string>{member == &zhang ? "912" : "910", "923"}));
    }
    EXPECT_NE(server.post("/webrtc/group/accept", wang.token, {{"audio", 1}, {"video", 0}, {"tag", kTag}})["code"], 200)
        << "answering too late";
    // The call goes on between users 1 and 2 after the ring time, which is what allows user 3 to
    // be rung again under the same tag.
    ASSERT_EQ(server.post("/webrtc/group/recall", zhang.token, {{"uid", 3}, {"type", "10"}, {"tag", kTag}})["code"],
              200);
    // This is the first look at user 3, so it shows the whole history: the first invitation, user
    // 2's answer, then the second invitation. No 923 is there, so user 3 is not told of its own
    // timeout.
    auto rung = server.pending(wang);
    ASSERT_EQ(actionsOf(rung), (std::vector<std::string>{"910", "912", "910"}));
    // The second invitation lists all three participants again, not just the one being rung.
    EXPECT_EQ(json::parse(rung.back().content()), (json{{"1", "张三"}, {"2", "李四"}, {"3", "王五"}}));
    // The very request refused above is accepted now, because the recall opened a new invitation.
    EXPECT_EQ(server.post("/webrtc/group/accept", wang.token, {{"audio", 1}, {"video", 0}, {"tag", kTag}})["code"], 200)
        << "answering the second invitation";
}
