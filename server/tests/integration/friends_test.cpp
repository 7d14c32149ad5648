// Friends and contacts as the other party sees them: the pushes that reach
// them, what they find, and what their account snapshot lists.

#include <gtest/gtest.h>

#include <set>

#include "harness.hpp"
#include "http/url.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

// Demo data: 张三 (1), 李四 (2), 王五 (3) and 赵六 (4) are all friends; the
// organization is 张三, 李四, 钱七 (5) and 孙八 (6). So 王五 and 赵六 are
// strangers to 钱七 and 孙八, and 张三 and 李四 are friends and colleagues.
const std::map<int, std::string> kPhones = {{1, "13800000001"}, {2, "13800000002"}, {3, "13800000003"},
                                            {4, "13800000004"}, {5, "13800000005"}, {6, "13800000006"}};

// Runs one demo server per test and lets it act as any of the six demo users by number. What the
// other party sees is read from a push connection, the offline list or the account snapshot.
class FriendsTest : public testing::Test {
protected:
    TempDir data_;
    // Optional so that a test can stop the server and start another on the same data_, which is
    // declared first and so outlives it.
    std::optional<ServerProcess> server_{
        std::in_place, std::vector<std::string>{"--demo", "--admin-token", "test-admin"}, data_.path()};
    // Filled on first use by token(). The tokens come from the running server, so a test that
    // restarts it clears them.
    std::map<int, std::string> tokens_;

    unsigned short port() const { return server_->port(); }
    const std::string& token(int who) {
        if (!tokens_.count(who)) tokens_[who] = login(port(), kPhones.at(who)).token;
        return tokens_[who];
    }
    json as(int who, verb method, const std::string& target, const json& body = nullptr) {
        return call(port(), method, target, token(who), body);
    }
    // The text is percent-encoded, so "&", "#", "%" and "+" arrive as text and not as query
    // syntax.
    json apply(int from, int to, const std::string& text) {
        return as(from, verb::post,
                  "/friend/apply/" + std::to_string(to) + "?message=" + lumo::http::percentEncode(text));
    }
    // The events of one action waiting in the user's offline list.
    std::vector<json> offline(int who, const std::string& action) {
        std::vector<json> out;
        auto list = as(who, verb::get, "/message/lookup/offline");
        for (const auto& m : list["data"])
            if (m["action"] == action) out.push_back(m);
        return out;
    }
    std::set<std::int64_t> ids(int who, const char* list) {
        // The snapshot comes in two halves, and the lists whose names start with "moment" are in
        // the second.
        auto half = std::string(list).starts_with("moment") ? "/account/data/second" : "/account/data";
        std::set<std::int64_t> out;
        auto snapshot = as(who, verb::get, half);
        // Entries are either objects with an id or bare ids. A list absent from the answer reads
        // as null and gives an empty set, the same as an empty list.
        for (const auto& entry : snapshot["data"][list])
            out.insert(entry.is_object() ? entry["id"].get<std::int64_t>() : entry.get<std::int64_t>());
        return out;
    }
    std::string aliasOf(int who, int friendId) {
        auto snapshot = as(who, verb::get, "/account/data");
        for (const auto& f : snapshot["data"]["friendList"])
            if (f["id"] == friendId) return f["alias"].get<std::string>();
        // Keeps "no such friend" apart from a friend whose alias is empty.
        return "(not a friend)";
    }
    json send(int from, int to) { return as(from, verb::post, "/message", {{"uid", to}, {"content", "你好"}}); }
    // The header must match the --admin-token the server was started with. A failed ASSERT here
    // returns from this helper only; the calling test goes on.
    void disable(int who) {
        ASSERT_EQ(httpRequest(port(), verb::post, "/admin/users/" + std::to_string(who) + "/disable", {},
                              {{"x-admin-token", "test-admin"}})
                      .status,
                  200u);
    }
};

std::string message(const json& answer) { return answer.value("message", std::string{}); }

}  // namespace

// 王五 looks up a stranger, a friend and himself, and 钱七 a colleague; only the stranger's email is
// blank. A disabled account gets the same answer as a number nobody has.
TEST_F(FriendsTest, FindingByTelephoneShowsTheEmailOnlyToContacts) {
    disable(4);
    struct Case {
        int who;
        std::string telephone;
        int code;
        std::string email;  // when found
    } cases[] = {
        {3, "+8613800000006", 200, ""},  // stranger: the number typed, no email
        {3, "%2B8613800000006", 200, ""},
        {3, "+8613800000001", 200, "user1@lumo.example"},  // friend
        {5, "+8613800000006", 200, "user6@lumo.example"},  // colleague
        {3, "+8613800000003", 200, "user3@lumo.example"},  // oneself
        {3, "+8613899999999", 404, ""},
        {1, "+8613800000004", 404, ""},  // disabled
    };
    for (const auto& c : cases) {
        auto answer = as(c.who, verb::get, "/user/find/" + c.telephone);
        ASSERT_EQ(answer["code"], c.code) << c.telephone << " " << answer;
        if (c.code != 200) {
            EXPECT_EQ(message(answer), "该用户不存在");
            continue;
        }
        // The "%2B" and "+" spellings must both come back as "+8613800000006".
        EXPECT_EQ(answer["data"]["telephone"], lumo::http::percentDecode(c.telephone, false).value());
        EXPECT_EQ(answer["data"]["email"], c.email) << c.who << " finds " << c.telephone;
    }
}

TEST_F(FriendsTest, AMalformedTelephoneIsRefusedWithoutALookup) {
    // Most of these are variants of 孙八's real number: without the country code, too long, with a
    // space, a doubled plus or a trailing NUL. The message asserted below differs from the one for
    // an unknown user, which shows that the form was refused and not the search.
    for (const std::string& telephone : {"13800000006", "+86138", "+8613800000006123456", "%2B86%2013800000006",
                                         "+86abc", "%2B%2B8613800000006", "+8613800000006%00", "%2B"}) {
        auto answer = as(3, verb::get, "/user/find/" + telephone);
        EXPECT_NE(answer["code"], 200) << telephone;
        EXPECT_EQ(message(answer), "手机号格式不正确") << telephone;
    }
}

TEST_F(FriendsTest, ARequestReachesTheReceiverWholeAndARepeatReplacesIt) {
    PushClient receiver(port());
    // Bound before the request is made, so that it arrives as a push on this connection.
    ASSERT_EQ(receiver.bindAndWait("6", token(6), "device-sun"), "200");

    // Holds the characters that a query would cut or change if they were not encoded: "&", "#",
    // "%", "+" and spaces.
    const std::string text = "我是王五 & 朋友 #1 100% a+b";
    ASSERT_EQ(apply(3, 6, text)["code"], 200);
    auto first = receiver.nextMessage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->action(), "105");
    EXPECT_EQ(first->content(), text);
    EXPECT_EQ(first->sender(), "3");
    EXPECT_EQ(first->receiver(), "6");
    EXPECT_GT(first->timestamp(), 0);

    // Older clients put the text into the path as typed ("#" and "%" kept as they are).
    auto raw = as(3, verb::post, "/friend/apply/6?message=R&D#2,100%");
    ASSERT_EQ(raw["code"], 200) << raw;
    auto second = receiver.nextMessage();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->action(), "105");
    EXPECT_EQ(second->content(), "R&D#2,100%");
    // Two quick requests may carry the same timestamp, so equal is allowed.
    EXPECT_GE(second->timestamp(), first->timestamp());

    // One request stands: accepting it closes it.
    EXPECT_EQ(as(6, verb::post, "/friend/accept", {{"uid", 3}, {"alias", ""}})["code"], 200);
    // Had the repeat been stored beside the first request, this second accept would find it and
    // succeed.
    EXPECT_NE(as(6, verb::post, "/friend/accept", {{"uid", 3}, {"alias", ""}})["code"], 200);
    // Two requests and two attempts to accept must leave the applicant a single "106" event.
    EXPECT_EQ(offline(3, "106").size(), 1u);
}

TEST_F(FriendsTest, RefusedRequestsStoreAndPushNothing) {
    disable(5);
    // The sender is 王五 throughout. A disabled receiver is refused in the same words as an unknown
    // one, 201 characters is one over the limit, and the bytes FF FE are not valid UTF-8.
    struct Case {
        std::string target;
        std::string refusal;
    } cases[] = {
        {"/friend/apply/3?message=hi", "不能添加自己为好友"},
        {"/friend/apply/999999?message=hi", "用户不存在"},
        {"/friend/apply/5?message=hi", "用户不存在"},  // disabled
        {"/friend/apply/1?message=hi", "对方已经是你的好友"},
        {"/friend/apply/6?message=" + std::string(201, 'x'), "验证信息不能超过200个字"},
        {"/friend/apply/6?message=\xFF\xFE", "验证信息格式不正确"},
    };
    for (const auto& c : cases) EXPECT_EQ(message(as(3, verb::post, c.target)), c.refusal) << c.target;
    EXPECT_TRUE(offline(6, "105").empty());
    EXPECT_TRUE(offline(1, "105").empty());
    // There is nothing to accept, so none of the refused requests to 孙八 was kept.
    EXPECT_NE(as(6, verb::post, "/friend/accept", {{"uid", 3}})["code"], 200);

    // Exactly 200 characters is still allowed, and this request is the only one that reaches the
    // offline list.
    ASSERT_EQ(apply(3, 6, std::string(200, 'x'))["code"], 200);
    EXPECT_EQ(offline(6, "105").size(), 1u);
}

TEST_F(FriendsTest, AcceptingMakesBothFriendsAndTellsTheApplicant) {
    PushClient applicant(port());
    ASSERT_EQ(applicant.bindAndWait("3", token(3), "device-wang"), "200");
    ASSERT_EQ(apply(3, 6, "你好")["code"], 200);
    // Strangers may not write to each other yet, so the successful sends below are owed to the
    // acceptance.
    ASSERT_NE(send(3, 6)["code"], 200);

    ASSERT_EQ(as(6, verb::post, "/friend/accept", {{"uid", 3}, {"alias", "小王"}})["code"], 200);
    auto accepted = applicant.nextMessage();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->action(), "106");
    EXPECT_EQ(accepted->sender(), "6");
    EXPECT_EQ(accepted->receiver(), "3");
    EXPECT_GT(accepted->timestamp(), 0);

    EXPECT_TRUE(ids(3, "friendList").count(6));
    EXPECT_TRUE(ids(6, "friendList").count(3));
    // The alias given on accepting is the accepter's own name for the friend; the applicant's side
    // starts with an empty one.
    EXPECT_EQ(aliasOf(6, 3), "小王");
    EXPECT_EQ(aliasOf(3, 6), "");
    EXPECT_EQ(send(3, 6)["code"], 200);
    EXPECT_EQ(send(6, 3)["code"], 200);
}

TEST_F(FriendsTest, AcceptingChangesNothingWithoutAPendingRequestOfALiveAccount) {
    ASSERT_EQ(apply(3, 6, "你好")["code"], 200);
    ASSERT_EQ(apply(4, 5, "你好")["code"], 200);
    // Disabled only after applying, so that a request from this account is already waiting when 钱七
    // tries to accept it.
    disable(4);
    struct Case {
        int accepter, applicant;
    } cases[] = {
        {6, 5},  // no request
        {3, 6},  // the applicant accepting its own request
        {5, 4},  // the applicant's account was disabled since
    };
    for (const auto& c : cases) {
        auto answer = as(c.accepter, verb::post, "/friend/accept", {{"uid", c.applicant}, {"alias", ""}});
        EXPECT_EQ(message(answer), "好友请求不存在或已处理") << c.accepter << " accepts " << c.applicant;
    }
    // None of the three failed attempts may tell anyone of an acceptance or add a friend.
    EXPECT_TRUE(offline(3, "106").empty());
    EXPECT_TRUE(offline(6, "106").empty());
    EXPECT_TRUE(ids(5, "friendList").empty());
    EXPECT_FALSE(ids(6, "friendList").count(3));
    // The request the wrong side tried to accept still stands.
    EXPECT_EQ(as(6, verb::post, "/friend/accept", {{"uid", 3}, {"alias", ""}})["code"], 200);
}

TEST_F(FriendsTest, AnEndedFriendshipStopsOneToOneMessagesUnlessColleagues) {
    ASSERT_EQ(as(1, verb::delete_, "/friend/3")["code"], 200);  // a friend only
    ASSERT_EQ(as(1, verb::delete_, "/friend/2")["code"], 200);  // a friend and colleague
    for (int other : {2, 3}) {
        auto removed = offline(other, "107");
        ASSERT_EQ(removed.size(), 1u) << other;
        EXPECT_EQ(removed[0]["sender"], "1");
        EXPECT_EQ(removed[0]["receiver"], std::to_string(other));
    }
    // 赵六 is still a friend of 张三 and must hear nothing of the removals.
    EXPECT_TRUE(offline(4, "107").empty());

    // Both directions are tried. 王五 was only a friend and is cut off, while 李四 is still a
    // colleague and can be written to.
    struct Case {
        int from, to;
        bool allowed;
    } cases[] = {{1, 3, false}, {3, 1, false}, {1, 2, true}, {2, 1, true}};
    for (const auto& c : cases) {
        auto answer = send(c.from, c.to);
        if (c.allowed) EXPECT_EQ(answer["code"], 200) << c.from << " to " << c.to;
        else EXPECT_EQ(message(answer), "对方不是你的好友，无法发送消息") << c.from << " to " << c.to;
    }
    EXPECT_EQ(ids(1, "friendList"), (std::set<std::int64_t>{4}));
    // 李四 was the only one who was both friend and colleague of 张三, so this list empties with that
    // friendship.
    EXPECT_TRUE(ids(1, "bothList").empty());
    // The former friend who is a colleague is listed with the colleagues; the other is not.
    auto colleagues = ids(1, "contactList");
    for (std::int64_t id : {2, 5, 6}) EXPECT_TRUE(colleagues.count(id)) << id;
    for (std::int64_t id : {3, 4}) EXPECT_FALSE(colleagues.count(id)) << id;
    // One side's removal ends the friendship for both, and removing it a second time is refused.
    EXPECT_FALSE(ids(3, "friendList").count(1));
    EXPECT_NE(as(1, verb::delete_, "/friend/3")["code"], 200);
}

TEST_F(FriendsTest, AnAliasIsSetAndClearedOnOnesOwnFriendOnly) {
    ASSERT_EQ(as(1, verb::post, "/friend/alias", {{"uid", 3}, {"alias", "老王"}})["code"], 200);
    EXPECT_EQ(aliasOf(1, 3), "老王");
    // An alias is seen only by the one who set it; 王五's own entry for 张三 is unchanged.
    EXPECT_EQ(aliasOf(3, 1), "");
    ASSERT_EQ(as(1, verb::post, "/friend/alias", {{"uid", 3}, {"alias", ""}})["code"], 200);
    EXPECT_EQ(aliasOf(1, 3), "");
    // 王五 and 孙八 are not friends, so there is no entry to name.
    EXPECT_EQ(message(as(3, verb::post, "/friend/alias", {{"uid", 6}, {"alias", "x"}})), "对方不是你的好友");
}

TEST_F(FriendsTest, ProfileChangesReachFriendsAndColleaguesOnly) {
    // 王五 has friends but no colleagues, 钱七 colleagues but no friends, so the two cases test each
    // relation on its own.
    struct Case {
        int who;
        std::string target, action, content;
        std::set<int> told;
    } cases[] = {
        {3, "/user/name?name=%E7%8E%8B%E4%BA%94%E4%BA%94", "103", "王五五", {1, 2, 4}},
        {5, "/user/motto?motto=%E6%96%B0%E7%AD%BE%E5%90%8D", "104", "新签名", {1, 2, 6}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(as(c.who, verb::patch, c.target)["code"], 200) << c.target;
        // Goes over all six users, including the one who made the change, who is not in "told" and
        // must get no event.
        for (int other = 1; other <= 6; ++other) {
            std::vector<json> events;
            for (const auto& e : offline(other, c.action))
                if (e["sender"] == std::to_string(c.who)) events.push_back(e);
            // count() on a set is 0 or 1, so this demands exactly one event for those told and
            // none for the others.
            ASSERT_EQ(events.size(), c.told.count(other)) << c.target << " seen by " << other;
            if (!events.empty()) EXPECT_EQ(events[0]["content"], c.content);
        }
    }
}

TEST_F(FriendsTest, MomentRulesAreKeptPerUserAndListedInTheSnapshot) {
    // The path holds the other user's id and then the kind of rule: 0 puts them in
    // momentBlackedList, 1 in momentIgnoredList. Setting 6/0 a second time must succeed as well.
    for (const std::string& rule : {"/moment/rule/6/0", "/moment/rule/2/1", "/moment/rule/6/0", "/moment/rule/4/0"})
        ASSERT_EQ(as(1, verb::post, rule)["code"], 200) << rule;
    // Removing a rule that is already gone is not an error.
    for (int twice = 0; twice < 2; ++twice) ASSERT_EQ(as(1, verb::delete_, "/moment/rule/4/0")["code"], 200);
    EXPECT_EQ(ids(1, "momentBlackedList"), (std::set<std::int64_t>{6}));
    EXPECT_EQ(ids(1, "momentIgnoredList"), (std::set<std::int64_t>{2}));
    // The users a rule is about do not find it in their own lists.
    EXPECT_TRUE(ids(2, "momentBlackedList").empty());
    EXPECT_TRUE(ids(6, "momentIgnoredList").empty());

    // In order: an unknown user, a kind that does not exist, a kind that is no number, oneself,
    // and a user id that is no number. Setting and removing must both refuse them with a message.
    for (const std::string& rule :
         {"/moment/rule/999999/0", "/moment/rule/6/2", "/moment/rule/6/x", "/moment/rule/1/0", "/moment/rule/abc/1"})
        for (auto method : {verb::post, verb::delete_}) {
            auto answer = as(1, method, rule);
            EXPECT_NE(answer["code"], 200) << rule;
            EXPECT_FALSE(message(answer).empty()) << rule;
        }

    // Kept in the database, not in the running service.
    server_->stop();
    // Starts with --demo on the same folder, so this also checks that the demo option leaves
    // stored rules alone. No admin token is given, as nothing after this needs one.
    server_.emplace(std::vector<std::string>{"--demo"}, data_.path());
    // Makes as() log in again at the new server.
    tokens_.clear();
    EXPECT_EQ(ids(1, "momentBlackedList"), (std::set<std::int64_t>{6}));
    EXPECT_EQ(ids(1, "momentIgnoredList"), (std::set<std::int64_t>{2}));
}

TEST_F(FriendsTest, AGalleryIsShownToOneselfFriendsAndColleaguesOnly) {
    // 李四 is both friend and colleague of 张三, 王五 only a friend and 钱七 only a colleague. The refused
    // pairs are strangers, or an owner who does not exist.
    struct Case {
        int who, owner;
        bool shown;
    } cases[] = {{1, 1, true},  {1, 3, true},  {1, 2, true},      {1, 5, true},
                 {3, 6, false}, {5, 4, false}, {1, 999999, false}};
    for (const auto& c : cases) {
        auto answer = as(c.who, verb::get, "/moment/gallery/" + std::to_string(c.owner));
        if (c.shown) {
            EXPECT_EQ(answer["code"], 200) << c.who << " sees " << c.owner;
            // No moments are posted here, so a gallery that may be seen is an empty array, not
            // null.
            EXPECT_EQ(answer["data"], json::array());
        } else {
            EXPECT_NE(answer["code"], 200) << c.who << " sees " << c.owner;
            EXPECT_FALSE(message(answer).empty());
        }
    }
}
