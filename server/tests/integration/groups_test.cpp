// Group management as the members see it: who may change a group, the events
// each member finds in the offline list, and what a former member can no longer do.

#include <gtest/gtest.h>

#include <set>

#include "harness.hpp"
#include "http/url.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

// Demo data: 张三 (1), 李四 (2), 王五 (3) and 赵六 (4) are all friends; 张三,
// 李四, 钱七 (5) and 孙八 (6) are colleagues. So 王五 has 孙八 as neither.
const std::map<int, std::string> kPhones = {{1, "13800000001"}, {2, "13800000002"}, {3, "13800000003"},
                                            {4, "13800000004"}, {5, "13800000005"}, {6, "13800000006"}};
const std::map<int, std::string> kNames = {{1, "张三"}, {2, "李四"}, {3, "王五"},
                                           {4, "赵六"}, {5, "钱七"}, {6, "孙八"}};

// An answer without a "message" field yields an empty string instead of throwing, so it can be
// compared with an expected refusal directly and a mismatch shows up as a plain test failure.
std::string message(const json& answer) { return answer.value("message", std::string{}); }
// Events carry their actor as JSON text, so the expected title is a string such as {"name":"张三"}
// and is compared as text, not as an object.
std::string title(int who) { return json{{"name", kNames.at(who)}}.dump(); }

// Each test gets its own server and data directory, so group ids, tokens and offline lists never
// carry over between tests. The helpers act as a numbered demo user and mostly hand back the
// server's JSON unchecked, which lets the same call serve for expected successes and expected
// refusals.
class GroupsTest : public testing::Test {
protected:
    // Declared before the server on purpose: the directory exists when the process starts, and
    // since members are destroyed in reverse order the process has exited before its files are
    // removed.
    TempDir data_;
    // The limit of 4 counts the owner too, so the few demo users are enough to go one over it.
    ServerProcess server_{
        std::vector<std::string>{"--demo", "--admin-token", "test-admin", "--limit", "group-members=4"},
        data_.path()};
    // One session per user, opened at first use. A test that needs a particular session to act
    // stores its token here first, otherwise token() signs in again and acts from a new session.
    std::map<int, std::string> tokens_;

    unsigned short port() const { return server_.port(); }
    const std::string& token(int who) {
        if (!tokens_.count(who)) tokens_[who] = login(port(), kPhones.at(who)).token;
        return tokens_[who];
    }
    // A null body sends none at all. An HTTP status other than 200 comes back as an object with
    // "httpStatus" and no "code", so a check on "code" fails rather than passes by accident.
    json as(int who, verb method, const std::string& target, const json& body = nullptr) {
        return call(port(), method, target, token(who), body);
    }
    // 张三's new group with these members; its id.
    std::string create(const std::vector<int>& members, const std::string& name = "小组") {
        // The member list leaves out 张三, who joins as creator and owner: create({2, 3}) makes a
        // group of three. The id arrives as a number and is returned as text, because paths and
        // request bodies use it that way.
        auto answer = as(1, verb::post, "/group", {{"name", name}, {"idList", members}});
        EXPECT_EQ(answer["code"], 200) << answer;
        return std::to_string(answer["data"].get<std::int64_t>());
    }
    // The group events waiting in an offline list, as the session of `sessionToken` reads it.
    std::vector<json> events(const std::string& sessionToken, const std::string& action = {}) {
        std::vector<json> out;
        auto list = call(port(), verb::get, "/message/lookup/offline", sessionToken);
        for (const auto& m : list["data"]) {
            auto a = m["action"].get<std::string>();
            // With no action given, any three-character action starting with 3 counts as a group
            // event. The length matters: "3" alone is an ordinary group message and must not be
            // counted.
            if (action.empty() ? a.starts_with("3") && a.size() == 3 : a == action) out.push_back(m);
        }
        return out;
    }
    std::vector<json> events(int who, const std::string& action) { return events(token(who), action); }
    // The offline entries of a group message, by content.
    std::set<std::string> groupMessages(int who, const std::string& groupId) {
        // Group messages carry the group's id as their sender; the author is found in the title
        // instead. Being a set, the result ignores order and would not show a message delivered
        // twice.
        std::set<std::string> out;
        auto list = as(who, verb::get, "/message/lookup/offline");
        for (const auto& m : list["data"])
            if (m["action"] == "3" && m["sender"] == groupId) out.insert(m["content"].get<std::string>());
        return out;
    }
    // Read from the account snapshot rather than from the group route, so it shows whether the
    // group still appears in the user's own list.
    std::set<std::int64_t> groupsOf(int who) {
        std::set<std::int64_t> out;
        auto snapshot = as(who, verb::get, "/account/data");
        for (const auto& g : snapshot["data"]["groupList"]) out.insert(g["id"].get<std::int64_t>());
        return out;
    }
    // uid -> member type.
    std::map<std::int64_t, int> members(int viewer, const std::string& groupId) {
        // The type is 1 for the owner and 0 for an ordinary member. The viewer has to belong to
        // the group, since an outsider is told that it does not exist.
        std::map<std::int64_t, int> out;
        auto group = as(viewer, verb::get, "/group/" + groupId);
        for (const auto& m : group["data"]["memberList"])
            out[m["uid"].get<std::int64_t>()] = m["type"].get<int>();
        return out;
    }
    json say(int who, const std::string& groupId, const std::string& text) {
        return as(who, verb::post, "/message/group", {{"groupId", groupId}, {"content", text}});
    }
};

}  // namespace

// Runs each of the 11 routes in each of the 4 roles, with a new group every time, because a
// permitted request may dissolve the group or change its members. An allowed role must succeed
// and, where the route changes something, leave a visible difference; a refused one must leave the
// group and the observer's events as they were.
TEST_F(GroupsTest, EveryRouteAnswersItsOwnerMemberOutsiderAndBadTokenAsItMust) {
    enum Role { Owner, Member, Outsider, BadToken };
    struct Route {
        verb method;
        std::string target;  // "G" stands for the group id
        json body;           // "G" in groupId likewise
        std::set<Role> allowed;
        // False for reading and for unmuting a group that was never muted: both succeed without a
        // visible difference, so the check for a change is skipped.
        bool changes;
    } routes[] = {
        {verb::get, "/group/G", nullptr, {Owner, Member}, false},
        {verb::delete_, "/group/G", nullptr, {Owner}, true},
        {verb::patch, "/group/G/name?name=%E6%96%B0%E5%90%8D", nullptr, {Owner}, true},
        {verb::post, "/group/notice/add", {{"text", "公告"}, {"groupId", "G"}}, {Owner}, true},
        {verb::post, "/group/invite", {{"idList", {4}}, {"groupId", "G"}}, {Owner, Member}, true},
        {verb::post, "/group/member/delete", {{"idList", {3}}, {"groupId", "G"}}, {Owner}, true},
        {verb::delete_, "/group/member/quit/G", nullptr, {Member}, true},
        {verb::post, "/group/member/alias", {{"alias", "昵称"}, {"groupId", "G"}}, {Owner, Member}, true},
        {verb::post, "/group/transfer/G?uid=3", nullptr, {Owner}, true},
        {verb::post, "/group/block/G", nullptr, {Owner}, true},
        {verb::delete_, "/group/block/G", nullptr, {Owner}, false},  // already unmuted: same state
    };
    // 王五 (3) is left out because he is the observer: he belongs to every new group but never makes
    // the request under test.
    const std::map<Role, int> people = {{Owner, 1}, {Member, 2}, {Outsider, 5}};
    for (const auto& route : routes) {
        for (auto role : {Owner, Member, Outsider, BadToken}) {
            auto g = create({2, 3});
            auto fill = [&](std::string text) {
                // Every capital G is replaced, so a target may not contain one for another
                // purpose. The loop ends because the id that goes in consists of digits.
                for (auto at = text.find('G'); at != std::string::npos; at = text.find('G')) text.replace(at, 1, g);
                return text;
            };
            auto target = fill(route.target);
            auto body = route.body;
            if (body.is_object()) body["groupId"] = g;
            auto label = target + " as role " + std::to_string(role);
            // If the request removes 王五 or dissolves the group, his second read is a refusal
            // instead of the group's data, which still counts as a change.
            auto before = as(3, verb::get, "/group/" + g);
            // Counted before the request because creating the group has already put an event in
            // his list; the later check compares the two counts instead of expecting none.
            auto eventsBefore = events(token(3)).size();

            // Goes past as(), which would always supply a valid token for the user.
            auto answer = call(port(), route.method, target, role == BadToken ? "not-a-token" : token(people.at(role)),
                               body);
            auto after = as(3, verb::get, "/group/" + g);
            if (role == BadToken) {
                // A bad token is turned away at the HTTP level with 401, while a signed-in user
                // without the right gets HTTP 200 with code 500 in the envelope. The two need
                // different checks.
                EXPECT_EQ(answer["httpStatus"], 401) << label;
            } else if (route.allowed.count(role)) {
                EXPECT_EQ(answer["code"], 200) << label << answer;
                if (route.changes) EXPECT_NE(after, before) << label;
                continue;
            } else {
                EXPECT_EQ(answer["code"], 500) << label << answer;
                // An outsider gets the same words as for an unknown id, so the answer does not
                // reveal that the group exists. A member who lacks the right merely has to be
                // given some reason.
                if (role == Outsider) EXPECT_EQ(message(answer), "群组不存在") << label;
                else EXPECT_FALSE(message(answer).empty()) << label;
            }
            EXPECT_EQ(after, before) << label;
            EXPECT_EQ(events(token(3)).size(), eventsBefore) << label;
        }
    }
    // Creating a group stands outside the table because there is no group yet and hence no role in
    // it; what remains to check is the token.
    EXPECT_EQ(call(port(), verb::post, "/group", "not-a-token", {{"name", "x"}, {"idList", {2}}})["httpStatus"], 401);
}

// Each request is followed by the events it should cause. Afterwards every offline list is
// compared, entry by entry, with the part of that record meant for its reader, so a missing, extra
// or misplaced event fails the test.
TEST_F(GroupsTest, EachEventReachesTheMembersItConcernsWithItsFieldsButNotTheActingDevice) {
    // 张三 on two devices: "desk" acts, "laptop" (another kind of client, so both stay signed in) listens.
    auto desk = login(port(), kPhones.at(1)).token;
    auto laptop = login(port(), kPhones.at(1)).token;
    PushClient deskPush(port()), laptopPush(port());
    ASSERT_EQ(deskPush.bindAndWait("1", desk, "desk"), "200");
    ASSERT_EQ(laptopPush.bindAndWait("1", laptop, "laptop", "android"), "200");
    // Makes as(1, ...) act from the desk. Without it token(1) would open a third session, and the
    // desk would no longer be the one that acts.
    tokens_[1] = desk;

    auto g = create({2, 3}, "周末");
    struct Expected {
        std::string action;
        std::set<int> receivers;
        std::string content;
        std::string extra;
        int actor;
    };
    // Must be filled in the order of the requests, since the lists are compared by position.
    // Pointers into it are taken later, so nothing may be added once the comparison starts.
    std::vector<Expected> seen;
    auto expect = [&](Expected e) { seen.push_back(std::move(e)); };

    // The actor is listed among the receivers because his other device must hear of it; the acting
    // session is taken out again during the comparison.
    expect({"300", {1, 2, 3}, "", "1", 1});
    ASSERT_EQ(as(1, verb::patch, "/group/" + g + "/name?name=" + lumo::http::percentEncode("读书会"))["code"], 200);
    expect({"304", {1, 2, 3}, "读书会", "1", 1});
    ASSERT_EQ(as(1, verb::post, "/group/notice/add", {{"text", "周六见"}, {"groupId", g}})["code"], 200);
    expect({"305", {1, 2, 3}, "周六见", "1", 1});
    ASSERT_EQ(as(2, verb::post, "/group/invite", {{"idList", {"4"}}, {"groupId", g}})["code"], 200);
    // One invitation causes two kinds of event: the newcomer gets the same 300 as at creation, the
    // earlier members a 311 that maps the new id to its name. 赵六 is not told of his own arrival by
    // a 311.
    expect({"300", {4}, "", "2", 2});
    expect({"311", {1, 2, 3}, R"({"4":"赵六"})", "2", 2});
    ASSERT_EQ(as(3, verb::post, "/group/member/alias", {{"alias", "小王"}, {"groupId", g}})["code"], 200);
    // Here extra holds the new alias and content the member's id; in the other events extra is the
    // id of the actor.
    expect({"318", {1, 2, 3, 4}, "3", "小王", 3});
    ASSERT_EQ(as(1, verb::post, "/group/member/delete", {{"idList", {4}}, {"groupId", g}})["code"], 200);
    // Removal is split in the same way: the removed member gets a 301, and those who remain a 312
    // whose content is his id.
    expect({"301", {4}, "", "1", 1});
    expect({"312", {1, 2, 3}, "4", "1", 1});
    ASSERT_EQ(as(3, verb::delete_, "/group/member/quit/" + g)["code"], 200);
    // 王五 is a receiver of his own departure, but his single session caused it, so his list must
    // not show it. From here on he is no longer among the receivers.
    expect({"302", {1, 2, 3}, "3", "3", 3});
    ASSERT_EQ(as(1, verb::post, "/group/block/" + g)["code"], 200);
    expect({"308", {1, 2}, "", "1", 1});
    ASSERT_EQ(as(1, verb::delete_, "/group/block/" + g)["code"], 200);
    expect({"309", {1, 2}, "", "1", 1});
    ASSERT_EQ(as(1, verb::post, "/group/transfer/" + g + "?uid=2")["code"], 200);
    expect({"307", {1, 2}, "2", "1", 1});
    ASSERT_EQ(as(2, verb::delete_, "/group/" + g)["code"], 200);
    expect({"303", {1, 2}, "", "2", 2});

    std::map<std::string, std::vector<json>> lists = {{"desk", events(desk)}, {"laptop", events(laptop)}};
    // 赵六 signs in for the first time here, so his list also shows that events are kept for a user
    // who had no session when they happened.
    for (int who : {2, 3, 4}) lists[std::to_string(who)] = events(token(who));
    for (auto& [list, entries] : lists) {
        // Offline lists are in id order, as the events happened.
        // The acting session gets nothing of its own doing (the desk, and the only sessions of 2 and 3).
        auto uid = list == "desk" || list == "laptop" ? 1 : std::stoi(list);
        // For example, the laptop expects 11 of the 13 recorded events, all but the two meant for
        // 赵六 alone. The desk expects the 4 caused by others: 311, 318, 302 and 303.
        bool acts = list != "laptop";
        std::vector<const Expected*> wanted;
        for (const auto& e : seen)
            if (e.receivers.count(uid) && !(acts && e.actor == uid)) wanted.push_back(&e);
        // Has to stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(entries.size(), wanted.size()) << list << ": " << json(entries);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& got = entries[i];
            const auto& want = *wanted[i];
            EXPECT_EQ(got["action"], want.action) << list << " #" << i;
            EXPECT_EQ(got["sender"], g) << list << " " << want.action;
            EXPECT_EQ(got["receiver"], std::to_string(uid)) << list << " " << want.action;
            EXPECT_EQ(got["content"], want.content) << list << " " << want.action;
            EXPECT_EQ(got["extra"], want.extra) << list << " " << want.action;
            EXPECT_EQ(got["title"], title(want.actor)) << list << " " << want.action;
        }
    }

    // Live: the laptop hears the events, the acting desk none of its own.
    auto live = laptopPush.nextMessage();
    ASSERT_TRUE(live);
    EXPECT_EQ(live->action(), "300");
    EXPECT_EQ(live->sender(), g);
    // The desk's first event is one it did not cause: 李四's invitation.
    auto deskFirst = deskPush.nextMessage();
    ASSERT_TRUE(deskFirst);
    EXPECT_EQ(deskFirst->action(), "311");
}

// Mutes, tries both roles, then unmutes, and looks at what was stored as well as at the answers.
TEST_F(GroupsTest, MutingRefusesMembersMessagesButNotTheOwners) {
    auto g = create({2, 3});
    ASSERT_EQ(as(1, verb::post, "/group/block/" + g)["code"], 200);
    EXPECT_EQ(message(say(2, g, "能说话吗")), "群主已开启全员禁言");
    EXPECT_EQ(say(1, g, "通知")["code"], 200);
    // 李四's list holds the owner's notice and nothing else: his refused text was not stored, and it
    // does not turn up after the unmuting either, as 王五's list shows further down.
    EXPECT_EQ(groupMessages(2, g), std::set<std::string>{"通知"});
    ASSERT_EQ(as(1, verb::delete_, "/group/block/" + g)["code"], 200);
    EXPECT_EQ(say(2, g, "可以了")["code"], 200);
    EXPECT_EQ(groupMessages(3, g), (std::set<std::string>{"通知", "可以了"}));
}

// Goes through the three ways of losing a group. In each, one message is sent before and one
// attempted after, and then every way back in is tried as the former member.
TEST_F(GroupsTest, AFormerMemberGetsNoFurtherMessagesAndCannotReadSendOrSeeTheGroup) {
    struct Case {
        std::string how;
        int who;  // the former member
        int actor;
        verb method;
        std::string target;  // + the group id
        bool removes;        // the body names `who`
    } cases[] = {
        {"removed", 3, 1, verb::post, "/group/member/delete", true},
        {"left", 3, 3, verb::delete_, "/group/member/quit/", false},
        {"dissolved", 2, 1, verb::delete_, "/group/", false},
    };
    for (const auto& c : cases) {
        auto g = create({2, 3});
        ASSERT_EQ(say(1, g, "之前")["code"], 200);
        // Read by the owner while the group still exists, to get the id of a real message. The
        // read receipt below is then refused because of who sends it, not because the message is
        // unknown.
        auto before = as(1, verb::get, "/message/lookup/group?id=" + g)["data"];
        // Removal names the member and the group in the body; leaving and dissolving take the
        // group id at the end of the path.
        auto leave = c.removes ? as(c.actor, c.method, c.target, {{"idList", {c.who}}, {"groupId", g}})
                               : as(c.actor, c.method, c.target + g);
        ASSERT_EQ(leave["code"], 200) << c.how;
        // Compares two truths: the owner can go on writing after a removal or a departure, but not
        // once the group is dissolved.
        ASSERT_EQ(say(1, g, "之后")["code"] == 200, c.how != "dissolved") << c.how;

        // The earlier message stays in the former member's offline list, while the later one must
        // not be added.
        EXPECT_EQ(groupMessages(c.who, g), std::set<std::string>{"之前"}) << c.how;
        EXPECT_NE(say(c.who, g, "还在吗")["code"], 200) << c.how;
        EXPECT_NE(as(c.who, verb::get, "/message/lookup/group?id=" + g)["code"], 200) << c.how;
        auto read = as(c.who, verb::post, "/message/read/group",
                       {{"groupId", g}, {"content", {{"1", {before[0]["id"]}}}}});
        EXPECT_NE(read["code"], 200) << c.how;
        // The refused receipt must have no effect: 张三, who wrote the message, gets no 321 event.
        EXPECT_TRUE(events(1, "321").empty()) << c.how;
        EXPECT_EQ(message(as(c.who, verb::get, "/group/" + g)), "群组不存在") << c.how;
        EXPECT_FALSE(groupsOf(c.who).count(std::stoll(g))) << c.how;
    }
    EXPECT_EQ(message(say(1, "999999", "x")), "群组不存在");
}

// The transfer is checked from both sides: the new owner gains the rights and duties, the old one
// loses them. The alias part follows in the same group.
TEST_F(GroupsTest, OwnershipMovesWithTheTransferAndTheAliasNamesTheAuthor) {
    auto g = create({2, 3});
    ASSERT_EQ(as(1, verb::post, "/group/transfer/" + g + "?uid=2")["code"], 200);
    // Exactly one member has type 1 after the transfer; 张三 stays in the group as an ordinary
    // member.
    EXPECT_EQ(members(3, g), (std::map<std::int64_t, int>{{1, 0}, {2, 1}, {3, 0}}));
    EXPECT_EQ(as(3, verb::get, "/group/" + g)["data"]["uid"], 2);
    EXPECT_EQ(message(as(1, verb::post, "/group/block/" + g)), "只有群主可以进行此操作");
    EXPECT_EQ(as(2, verb::post, "/group/block/" + g)["code"], 200);
    // The former owner may now leave; the new one may not.
    EXPECT_EQ(message(as(2, verb::delete_, "/group/member/quit/" + g)), "群主不能退出群聊，请先转让或解散群组");

    // 李四 muted the group above, and 王五's message would be refused while that lasts.
    ASSERT_EQ(as(2, verb::delete_, "/group/block/" + g)["code"], 200);
    ASSERT_EQ(as(3, verb::post, "/group/member/alias", {{"alias", "小王"}, {"groupId", g}})["code"], 200);
    ASSERT_EQ(say(3, g, "大家好")["code"], 200);
    auto received = as(1, verb::get, "/message/lookup/group?id=" + g)["data"];
    ASSERT_EQ(received.size(), 1u);
    // The title is JSON inside a string and has to be parsed first. Its name is the alias 小王, not
    // the account name 王五.
    EXPECT_EQ(json::parse(received[0]["title"].get<std::string>())["name"], "小王");
    EXPECT_EQ(as(1, verb::delete_, "/group/member/quit/" + g)["code"], 200);
    EXPECT_EQ(members(3, g), (std::map<std::int64_t, int>{{2, 1}, {3, 0}}));
}

// Collects refusals in one table and compares the group, the owner's groups and the invitations
// only once at the end, so any case that stored something despite its refusal is caught there.
TEST_F(GroupsTest, BadInputIsRefusedWithItsReasonAndStoresNothing) {
    // 孙八 is a colleague of 张三 and could be invited otherwise, so disabling him first is what makes
    // his case a refusal. The admin route takes its own header, which call() does not send.
    ASSERT_EQ(httpRequest(port(), verb::post, "/admin/users/6/disable", {}, {{"x-admin-token", "test-admin"}}).status,
              200u);
    auto g = create({2, 3});
    auto groupsBefore = groupsOf(1);
    // Lengths are one over the limit: 31 for 30, 501 for 500, 33 for 32. Inviting 4 and 5 into the
    // group of three would make five members against a limit of 4. A list naming just the creator,
    // as {1, "1"}, counts as empty, and one bad id refuses the whole list: removing {2, 4} must
    // leave 李四 in place.
    struct Case {
        int who;
        verb method;
        std::string target;
        json body;
        std::string refusal;
    } cases[] = {
        {1, verb::post, "/group", {{"name", ""}, {"idList", {2}}}, "名称不能为空"},
        {1, verb::post, "/group", {{"name", " \t\xE3\x80\x80"}, {"idList", {2}}}, "名称不能为空"},
        {1, verb::post, "/group", {{"name", std::string(31, 'x')}, {"idList", {2}}}, "群名称不能超过30个字"},
        {1, verb::post, "/group", {{"name", "组"}, {"idList", json::array()}}, "请选择群成员"},
        {1, verb::post, "/group", {{"name", "组"}, {"idList", {1, "1"}}}, "请选择群成员"},
        {1, verb::post, "/group", {{"name", "组"}, {"idList", {2, 999999}}}, "用户不存在"},
        {1, verb::post, "/group", {{"name", "组"}, {"idList", {2, 6}}}, "用户不存在"},  // disabled
        {3, verb::post, "/group", {{"name", "组"}, {"idList", {1, 5}}}, "只能邀请你的好友或同事加入群聊"},
        {1, verb::post, "/group", {{"name", "组"}, {"idList", {2, 3, 4, 5}}}, "群成员不能超过4人"},
        {1, verb::post, "/group", {{"name", "组"}, {"idList", {2, "x"}}}, "参数错误：idList"},
        {1, verb::patch, "/group/G/name?name=", nullptr, "名称不能为空"},
        {1, verb::patch, "/group/G/name?name=" + std::string(31, 'x'), nullptr, "群名称不能超过30个字"},
        {1, verb::patch, "/group/999999/name?name=x", nullptr, "群组不存在"},
        {1, verb::post, "/group/notice/add", {{"text", std::string(501, 'x')}, {"groupId", "G"}}, "群公告不能超过500个字"},
        {2, verb::post, "/group/member/alias", {{"alias", std::string(33, 'x')}, {"groupId", "G"}}, "群昵称不能超过32个字"},
        {2, verb::post, "/group/invite", {{"idList", {3}}, {"groupId", "G"}}, "王五已经在群里"},
        {2, verb::post, "/group/invite", {{"idList", {999999}}, {"groupId", "G"}}, "用户不存在"},
        {3, verb::post, "/group/invite", {{"idList", {5}}, {"groupId", "G"}}, "只能邀请你的好友或同事加入群聊"},
        {2, verb::post, "/group/invite", {{"idList", {4, 5}}, {"groupId", "G"}}, "群成员不能超过4人"},
        {1, verb::post, "/group/member/delete", {{"idList", {1}}, {"groupId", "G"}}, "不能移除群主"},
        {1, verb::post, "/group/member/delete", {{"idList", {2, 4}}, {"groupId", "G"}}, "用户不在群里"},
        {1, verb::post, "/group/transfer/G?uid=4", nullptr, "用户不在群里"},
        {1, verb::post, "/group/transfer/G?uid=1", nullptr, "你已经是群主"},
        {1, verb::delete_, "/group/member/quit/G", nullptr, "群主不能退出群聊，请先转让或解散群组"},
    };
    auto before = as(1, verb::get, "/group/" + g);
    for (auto& c : cases) {
        // Looks for "/G" and replaces just the letter after the slash, so other text in the target
        // is left alone. The table is edited in place, hence the non-const loop.
        for (auto at = c.target.find("/G"); at != std::string::npos; at = c.target.find("/G"))
            c.target.replace(at + 1, 1, g);
        if (c.body.is_object() && c.body.contains("groupId")) c.body["groupId"] = g;
        EXPECT_EQ(message(as(c.who, c.method, c.target, c.body)), c.refusal) << c.target << " " << c.body;
    }
    EXPECT_EQ(as(1, verb::get, "/group/" + g), before);
    EXPECT_EQ(groupsOf(1), groupsBefore);
    // 赵六 and 钱七 appear in several refused lists, some beside valid ids, and must not have been
    // invited by any of them. 李四 and 王五 are left out because the real group already gave them a
    // 300.
    for (int who : {4, 5}) EXPECT_TRUE(events(who, "300").empty()) << who;

    // A repeated id is one invitation; asking again is refused and stores nothing more.
    ASSERT_EQ(as(2, verb::post, "/group/invite", {{"idList", {4, "4", 4}}, {"groupId", g}})["code"], 200);
    EXPECT_EQ(message(as(1, verb::post, "/group/invite", {{"idList", {4}}, {"groupId", g}})), "赵六已经在群里");
    // The group now has exactly four members, which shows that the limit itself is still allowed.
    EXPECT_EQ(members(1, g).size(), 4u);
    EXPECT_EQ(events(4, "300").size(), 1u);
    EXPECT_EQ(events(3, "311").size(), 1u);
}
