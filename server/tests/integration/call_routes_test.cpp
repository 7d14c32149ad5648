// Every call route, asked by a participant, by somebody outside the call and
// with a bad token: only the participant's request is done and relayed, the
// outsider's is refused in the envelope and reaches nobody.

#include <gtest/gtest.h>

#include "call_harness.hpp"

using namespace lumo::test;

namespace {

// The calls a row needs before its request: 张三 (1) calls 李四 (2), or rings
// 李四 and 王五 (3) into a group call.
enum class Before { Nothing, Ringing, Answered, GroupRinging, GroupAnswered, GroupDeclined };

// One route with its prepared state, the participant's request and the outsider's. The rows that
// start a call give the outsider a body of his own, in which 王五 calls 孙八, to whom he has no
// relation; elsewhere the same body is sent and only the token differs.
struct Row {
    const char* path;
    bool form;  // a form body, else JSON
    Before before;
    std::int64_t asker;
    json body;
    std::int64_t receiver;  // who hears of the participant's request
    const char* action;
    std::int64_t outsider;
    json outsiderBody = nullptr;  // the participant's body when null
};

// Becomes a JSON object from user id to name, as each inner pair starts with a string. It has to
// stand above kRows, which copies it while the file's constants are initialized in order.
const json kGroupMembers = {{"1", "张三"}, {"2", "李四"}, {"3", "王五"}};

// 王五 (3) is nobody's participant in the one-to-one calls; 孙八 (6) belongs to
// neither the chat group nor the group calls; 王五 and 孙八 have no relation at all.
const Row kRows[] = {
    {"/webrtc/voice",
     true,
     Before::Nothing,
     1,
     {{"targetId", 2}, {"audio", true}},
     2,
     "900",
     3,
     {{"targetId", 6}, {"audio", true}}},
    {"/webrtc/video",
     true,
     Before::Nothing,
     1,
     {{"targetId", 2}, {"audio", true}, {"video", true}},
     2,
     "901",
     3,
     {{"targetId", 6}, {"audio", true}, {"video", true}}},
    {"/webrtc/accept", true, Before::Ringing, 2, {{"targetId", 1}, {"audio", true}, {"video", true}}, 1, "902", 3},
    {"/webrtc/reject", true, Before::Ringing, 2, {{"targetId", 1}}, 1, "903", 3},
    {"/webrtc/busy", true, Before::Ringing, 2, {{"targetId", 1}}, 1, "904", 3},
    {"/webrtc/cancel", true, Before::Ringing, 1, {{"targetId", 2}, {"type", 0}}, 2, "906", 3},
    {"/webrtc/hangup", true, Before::Answered, 1, {{"targetId", 2}}, 2, "905", 3},
    {"/webrtc/transmit/offer", false, Before::Answered, 1, {{"uid", 2}, {"content", "v=0 offer"}}, 2, "908", 3},
    {"/webrtc/transmit/answer", false, Before::Answered, 2, {{"uid", 1}, {"content", "v=0 answer"}}, 1, "909", 3},
    {"/webrtc/transmit/ice",
     false,
     Before::Answered,
     1,
     {{"uid", 2}, {"content", R"({"candidate":"c"})"}},
     2,
     "907",
     3},
    {"/webrtc/group/voice",
     false,
     Before::Nothing,
     1,
     {{"member", kGroupMembers}},
     2,
     "910",
     3,
     {{"member", {{"3", "王五"}, {"6", "孙八"}}}}},
    {"/webrtc/group/video",
     false,
     Before::Nothing,
     1,
     {{"member", kGroupMembers}},
     2,
     "911",
     3,
     {{"member", {{"3", "王五"}, {"6", "孙八"}}}}},
    {"/webrtc/group/accept", false, Before::GroupRinging, 2, {{"audio", 1}, {"video", 0}}, 1, "912", 6},
    {"/webrtc/group/add",
     false,
     Before::GroupAnswered,
     1,
     {{"member", kGroupMembers}, {"newMember", {{"4", "赵六"}}}, {"type", "10"}},
     4,
     "910",
     6},
    {"/webrtc/group/recall",
     false,
     Before::GroupDeclined,
     1,
     {{"member", kGroupMembers}, {"type", "10"}, {"uid", 3}},
     3,
     "910",
     6},
    {"/webrtc/group/transmit/offer",
     false,
     Before::GroupAnswered,
     1,
     {{"uid", 2}, {"description", "v=0 offer"}, {"video", 0}, {"audio", 1}},
     2,
     "920",
     6},
    {"/webrtc/group/transmit/answer",
     false,
     Before::GroupAnswered,
     2,
     {{"uid", 1}, {"description", "v=0 answer"}, {"video", 0}, {"audio", 1}},
     1,
     "921",
     6},
    {"/webrtc/group/transmit/ice",
     false,
     Before::GroupAnswered,
     1,
     {{"uid", 2}, {"content", R"({"candidate":"c"})"}},
     2,
     "922",
     6},
    {"/webrtc/group/busy", true, Before::GroupRinging, 3, json::object(), 1, "914", 6},
    {"/webrtc/group/reject", true, Before::GroupRinging, 3, json::object(), 1, "913", 6},
    {"/webrtc/group/cancel", true, Before::GroupRinging, 1, json::object(), 2, "919", 6},
    {"/webrtc/group/quit", true, Before::GroupAnswered, 2, json::object(), 1, "918", 6},
    {"/webrtc/group/finish", true, Before::GroupAnswered, 1, json::object(), 2, "924", 6},
    {"/webrtc/group/camera/switch", true, Before::GroupAnswered, 2, {{"value", false}}, 1, "916", 6},
    {"/webrtc/group/microphone/switch", true, Before::GroupAnswered, 2, {{"value", true}}, 1, "915", 6},
    {"/webrtc/group/microphone/disable", true, Before::GroupAnswered, 1, json::object(), 2, "925", 6},
    {"/webrtc/group/microphone/resume", true, Before::GroupAnswered, 1, json::object(), 2, "926", 6},
};

// Keeps one server and one bound device per user for all rows, so each row has to leave no call
// and no unread message behind for the next.
class CallRoutes : public testing::Test {
protected:
    // In each of the 27 rows 张三 rings somebody at least once, in prepare() or in the row's own
    // request, and the rows follow each other without a pause; the raised limit keeps these
    // invitations from being refused.
    CallServer server_{{"--limit", "call-invites-per-minute=1000"}};
    // Declared after server_, so the push clients are destroyed before the server they are
    // connected to.
    std::map<std::int64_t, std::unique_ptr<Device>> devices_;

    // Signs in the users that the rows name as asker, receiver, outsider or new member. A failed
    // binding throws here, before the first row runs.
    CallRoutes() {
        const std::pair<std::int64_t, const char*> people[] = {
            {1, "13800000001"}, {2, "13800000002"}, {3, "13800000003"}, {4, "13800000004"}, {6, "13800000006"}};
        for (auto [uid, phone] : people)
            devices_[uid] = std::make_unique<Device>(server_.port(), phone, uid, "device-" + std::to_string(uid));
    }

    const std::string& token(std::int64_t uid) { return devices_.at(uid)->token; }

    // Sends the row's request with any token and body. The body is taken by value, because the tag
    // is added to it and the row must stay as it is for the next caller.
    json ask(const Row& row, const std::string& token, json body, const std::string& tag) {
        // Only group calls are told apart by a tag; the one-to-one routes name the other user
        // instead.
        if (std::string_view(row.path).starts_with("/webrtc/group/")) body["tag"] = tag;
        if (!row.form) return server_.post(row.path, token, body);
        std::map<std::string, std::string> fields;
        // Form fields are text. A string is used as it stands, since dump() would put quotes
        // around it; other values are dumped, so {"targetId": 2, "audio": true} is sent as
        // audio=true&targetId=2.
        for (const auto& [key, value] : body.items())
            fields[key] = value.is_string() ? value.get<std::string>() : value.dump();
        return server_.form(row.path, token, fields);
    }

    // ASSERT_EQ needs a void function and leaves only this one: a failed step is recorded and the
    // caller goes on.
    void expectOk(const json& answer, const char* what) { ASSERT_EQ(answer["code"], 200) << what << ": " << answer; }

    // Brings the calls to the state the row starts from, each state building on the one before.
    // Answered is a ring that 李四 accepted; GroupDeclined is a group ring that 李四 accepted and 王五
    // then rejected, which leaves 王五 free to be rung again by the recall row. The tag must be the
    // one ask() sends, or the request would meet no such call.
    void prepare(Before before, const std::string& tag) {
        auto group = json{{"member", kGroupMembers}, {"tag", tag}};
        switch (before) {
            case Before::Nothing: return;
            case Before::Ringing:
            case Before::Answered:
                expectOk(server_.form("/webrtc/voice", token(1), {{"targetId", "2"}, {"audio", "true"}}), "ring");
                if (before == Before::Answered)
                    expectOk(server_.form("/webrtc/accept", token(2), {{"targetId", "1"}}), "accept");
                return;
            case Before::GroupRinging:
            case Before::GroupAnswered:
            case Before::GroupDeclined:
                expectOk(server_.post("/webrtc/group/voice", token(1), group), "group ring");
                if (before == Before::GroupRinging) return;
                expectOk(server_.post("/webrtc/group/accept", token(2), {{"audio", 1}, {"video", 0}, {"tag", tag}}),
                         "group accept");
                if (before == Before::GroupDeclined)
                    expectOk(server_.form("/webrtc/group/reject", token(3), {{"tag", tag}}), "group reject");
                return;
        }
    }

    // What reached each device since the last look.
    std::map<std::int64_t, std::vector<std::string>> everyonesPending() {
        std::map<std::int64_t, std::vector<std::string>> out;
        // A device that received nothing still gets an entry with an empty list, so the result can
        // be compared as a whole. Looking also empties the devices, and some calls are made for
        // that alone.
        for (auto& [uid, device] : devices_) out[uid] = actionsOf(server_.pending(*device));
        return out;
    }

    // Ends whatever the row left running, and forgets what that sent.
    void cleanUp(const std::string& tag) {
        // Both requests are sent after every row and their answers ignored, because a row leaves
        // at most one kind of call behind and often none.
        server_.form("/webrtc/cancel", token(1), {{"targetId", "2"}});
        server_.form("/webrtc/group/cancel", token(1), {{"tag", tag}});
        everyonesPending();
    }
};

}  // namespace

// The two refusals come before the participant's request, because that one changes the call. After
// a successful cancel, for instance, an outsider would be refused simply because no call is left,
// and the row would prove nothing about him.
TEST_F(CallRoutes, EveryRouteServesItsParticipantAndRefusesOutsidersAndBadTokens) {
    // Has to name the same users as devices_, since the maps are compared key by key.
    const std::map<std::int64_t, std::vector<std::string>> nothing = {{1, {}}, {2, {}}, {3, {}}, {4, {}}, {6, {}}};
    int n = 0;
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.path);
        // uRouteRow1, uRouteRow2 and so on: a group call of an earlier row can never be taken for
        // this one's.
        auto tag = "uRouteRow" + std::to_string(++n);
        prepare(row.before, tag);
        // Drops what prepare() caused, such as the ring at 李四, so that later looks hold only what
        // the row's own requests sent.
        everyonesPending();

        auto badToken = ask(row, "0123456789abcdef", row.body, tag);
        EXPECT_EQ(badToken["httpStatus"], 401) << badToken;

        auto outsider = ask(row, token(row.outsider), row.outsiderBody.is_null() ? row.body : row.outsiderBody, tag);
        // An answer refused by HTTP status has no "code", so this tells a refusal of the outsider
        // from one of his token, which is valid.
        ASSERT_TRUE(outsider.contains("code")) << outsider;
        EXPECT_NE(outsider["code"], 200) << outsider;
        EXPECT_FALSE(outsider["message"].get<std::string>().empty());
        // No look was taken after the bad token's request, so this one covers both refusals.
        EXPECT_EQ(everyonesPending(), nothing) << "the outsider's request was relayed";

        auto participant = ask(row, token(row.asker), row.body, tag);
        EXPECT_EQ(participant["code"], 200) << participant;
        // The whole list is compared: the receiver must hear the action exactly once and nothing
        // else. In the /webrtc/accept row 李四 accepts and 张三 gets just "902".
        EXPECT_EQ(actionsOf(server_.pending(*devices_.at(row.receiver))), std::vector<std::string>{row.action});
        cleanUp(tag);
    }
}
