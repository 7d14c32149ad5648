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

class FriendsTest : public testing::Test {
protected:
    TempDir data_;
    std::optional<ServerProcess> server_{
        std::in_place, std::vector<std::string>{"--demo", "--admin-token", "test-admin"}, data_.path()};
    std::map<int, std::string> tokens_;

    unsigned short port() const { return server_->port(); }
    const std::string& token(int who) {
        if (!tokens_.count(who)) tokens_[who] = login(port(), kPhones.at(who)).token;
        return tokens_[who];
    }
    json as(int who, verb method, const std::string& target, const json& body = nullptr) {
        return call(port(), method, target, token(who), body);
    }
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
        auto half = std::string(list).starts_with("moment") ? "/account/data/second" : "/account/data";
        std::set<std::int64_t> out;
        auto snapshot = as(who, verb::get, half);
        for (const auto& entry : snapshot["data"][list])
            out.insert(entry.is_object() ? entry["id"].get<std::int64_t>() : entry.get<std::int64_t>());
        return out;
    }
    std::string aliasOf(int who, int friendId) {
        auto snapshot = as(who, verb::get, "/account/data");
        for (const auto& f : snapshot["data"]["friendList"])
            if (f["id"] == friendId) return f["alias"].get<std::string>();
        return "(not a friend)";
    }
    json send(int from, int to) { return as(from, verb::post, "/message", {{"uid", to}, {"content", "你好"}}); }
    void disable(int who) {
        ASSERT_EQ(httpRequest(port(), verb::post, "/admin/users/" + std::to_string(who) + "/disable", {},
                              {{"x-admin-token", "test-admin"}})
                      .status,
                  200u);
    }
};

std::string message(const json& answer) { return answer.value("message", std::string{}); }

}  // namespace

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
        EXPECT_EQ(answer["data"]["telephone"], lumo::http::percentDecode(c.telephone, false).value());
        EXPECT_EQ(answer["data"]["email"], c.email) << c.who << " finds " << c.telephone;
    }
}

TEST_F(FriendsTest, AMalformedTelephoneIsRefusedWithoutALookup) {
    for (const std::string& telephone : {"13800000006", "+86138", "+8613800000006123456", "%2B86%2013800000006",
                                         "+86abc", "%2B%2B8613800000006", "+8613800000006%00", "%2B"}) {
        auto answer = as(3, verb::get, "/user/find/" + telephone);
        EXPECT_NE(answer["code"], 200) << telephone;
        EXPECT_EQ(message(answer), "手机号格式不正确") << telephone;
    }
}

TEST_F(FriendsTest, MomentRulesAreKeptPerUserAndListedInTheSnapshot) {
    for (const std::string& rule : {"/moment/rule/6/0", "/moment/rule/2/1", "/moment/rule/6/0", "/moment/rule/4/0"})
        ASSERT_EQ(as(1, verb::post, rule)["code"], 200) << rule;
    for (int twice = 0; twice < 2; ++twice) ASSERT_EQ(as(1, verb::delete_, "/moment/rule/4/0")["code"], 200);
    EXPECT_EQ(ids(1, "momentBlackedList"), (std::set<std::int64_t>{6}));
    EXPECT_EQ(ids(1, "momentIgnoredList"), (std::set<std::int64_t>{2}));
    EXPECT_TRUE(ids(2, "momentBlackedList").empty());
    EXPECT_TRUE(ids(6, "momentIgnoredList").empty());

    for (const std::string& rule :
         {"/moment/rule/999999/0", "/moment/rule/6/2", "/moment/rule/6/x", "/moment/rule/1/0", "/moment/rule/abc/1"})
        for (auto method : {verb::post, verb::delete_}) {
            auto answer = as(1, method, rule);
            EXPECT_NE(answer["code"], 200) << rule;
            EXPECT_FALSE(message(answer).empty()) << rule;
        }

    // Kept in the database, not in the running service.
    server_->stop();
    server_.emplace(std::vector<std::string>{"--demo"}, data_.path());
    tokens_.clear();
    EXPECT_EQ(ids(1, "momentBlackedList"), (std::set<std::int64_t>{6}));
    EXPECT_EQ(ids(1, "momentIgnoredList"), (std::set<std::int64_t>{2}));
}

TEST_F(FriendsTest, AGalleryIsShownToOneselfFriendsAndColleaguesOnly) {
    struct Case {
        int who, owner;
        bool shown;
    } cases[] = {{1, 1, true},  {1, 3, true},  {1, 2, true},      {1, 5, true},
                 {3, 6, false}, {5, 4, false}, {1, 999999, false}};
    for (const auto& c : cases) {
        auto answer = as(c.who, verb::get, "/moment/gallery/" + std::to_string(c.owner));
        if (c.shown) {
            EXPECT_EQ(answer["code"], 200) << c.who << " sees " << c.owner;
            EXPECT_EQ(answer["data"], json::array());
        } else {
            EXPECT_NE(answer["code"], 200) << c.who << " sees " << c.owner;
            EXPECT_FALSE(message(answer).empty());
        }
    }
}
