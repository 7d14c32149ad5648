/*
 * Runs a server process for each test and checks over HTTP how people register, sign in, sign out
 * and load their account data, and who may use the admin calls. A fresh data directory per test
 * keeps accounts and sessions from leaking between tests. Results are read at two levels: ordinary
 * refusals come as HTTP status 200 with another "code" in the JSON envelope, while a dead session
 * or a wrong admin token shows in the status itself.
 */
#include <gtest/gtest.h>

#include <set>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

class AccountTest : public testing::Test {
protected:
    // Must stay above server_. Members are built in declaration order, so the directory exists
    // when the server gets its path, and they are destroyed in reverse, so the server goes before
    // its directory.
    TempDir data_;
    ServerProcess server_{{"--demo", "--admin-token", "test-admin"}, data_.path()};
    unsigned short port() const { return server_.port(); }
};

}  // namespace

TEST_F(AccountTest, RegistersWithTheCodeFromTheOutboxOnce) {
    auto request = call(port(), verb::get, "/code/register/+8613900000009", "");
    ASSERT_EQ(request["code"], 200) << request;
    // This is not the SMS code: it names the pending request and is handed to /sms/send, which
    // takes the number without +86.
    auto requestId = request["data"].get<std::string>();
    ASSERT_EQ(call(port(), verb::get, "/sms/send?phone=13900000009&code=" + requestId, "")["code"], 200);

    // The plus sign is written %2B because a bare + in a query string can be read as a space.
    auto outbox =
        httpRequest(port(), verb::get, "/admin/sms?phone=%2B8613900000009", {}, {{"x-admin-token", "test-admin"}});
    auto code = outbox.envelope()["data"].get<std::string>();
    ASSERT_EQ(code.size(), 6u);

    json form = {
        {"name", "周九"}, {"telephone", "+8613900000009"}, {"password", kWrongPasswordDigest}, {"code", "000000"}};
    // The guess must differ from the real code. If the outbox held "000000", the first
    // registration would succeed and the refusal check would fail, so the guess becomes "111111".
    if (code == "000000") form["code"] = "111111";
    auto wrong = call(port(), verb::post, "/user/register", "", form);
    EXPECT_NE(wrong["code"], 200);
    EXPECT_FALSE(wrong["message"].get<std::string>().empty());

    // The form is reused after the refusal, so one wrong guess must leave the real code valid.
    form["code"] = code;
    auto registered = call(port(), verb::post, "/user/register", "", form);
    ASSERT_EQ(registered["code"], 200) << registered;
    EXPECT_EQ(registered["token"].get<std::string>().size(), 64u);
    EXPECT_EQ(registered["data"]["name"], "周九");
    EXPECT_FALSE(registered["data"].contains("passwordHash"));

    auto again = call(port(), verb::post, "/user/register", "", form);
    EXPECT_NE(again["code"], 200);

    auto signedIn = login(port(), "13900000009", kWrongPasswordDigest);
    EXPECT_EQ(signedIn.user["id"], registered["data"]["id"]);
}

TEST_F(AccountTest, SmsNeedsAPendingRequestForThatNumber) {
    auto request = call(port(), verb::get, "/code/register/+8613900000008", "");
    auto requestId = request["data"].get<std::string>();
    // The order matters. The id was issued for 13900000008, so another number and an invented id
    // are refused without using it up; the third call spends it, and the identical fourth is
    // refused.
    EXPECT_NE(call(port(), verb::get, "/sms/send?phone=13900000007&code=" + requestId, "")["code"], 200);
    EXPECT_NE(call(port(), verb::get, "/sms/send?phone=13900000008&code=made-up", "")["code"], 200);
    EXPECT_EQ(call(port(), verb::get, "/sms/send?phone=13900000008&code=" + requestId, "")["code"], 200);
    EXPECT_NE(call(port(), verb::get, "/sms/send?phone=13900000008&code=" + requestId, "")["code"], 200);
}

TEST_F(AccountTest, LoginAnswersCode403ForWrongCredentials) {
    // An unknown number and an empty digest must give the same code 403 as a wrong password.
    struct Case {
        std::string phone, digest;
        int code;
    } cases[] = {
        {"13800000001", kDemoPasswordDigest, 200},
        {"13800000001", kWrongPasswordDigest, 403},
        {"13899999999", kDemoPasswordDigest, 403},
        {"13800000001", "", 403},
    };
    for (const auto& c : cases) {
        auto r = httpRequest(port(), verb::post, "/user/login?telephone=%2B86" + c.phone + "&password=" + c.digest);
        EXPECT_EQ(r.status, 200u) << c.phone;
        auto body = r.envelope();
        EXPECT_EQ(body["code"], c.code) << c.phone << " " << c.digest;
        if (c.code == 200) {
            EXPECT_EQ(body["data"]["name"], "张三");
            EXPECT_EQ(body["token"].get<std::string>().size(), 64u);
        } else {
            EXPECT_TRUE(body["token"].is_null());
        }
    }
}

TEST_F(AccountTest, LogoutRevokesTheToken) {
    auto session = login(port(), "13800000001");
    EXPECT_EQ(call(port(), verb::get, "/account/data", session.token)["code"], 200);
    EXPECT_EQ(call(port(), verb::get, "/user/logout", session.token)["code"], 200);
    EXPECT_EQ(call(port(), verb::get, "/account/data", session.token)["httpStatus"], 401);
    EXPECT_EQ(call(port(), verb::get, "/account/data", "")["httpStatus"], 401);
    // Issued tokens are 64 characters long, so this one is refused for being unknown rather than
    // for its length.
    EXPECT_EQ(call(port(), verb::get, "/account/data", std::string(64, 'a'))["httpStatus"], 401);
}

TEST_F(AccountTest, SnapshotSeparatesFriendsColleaguesAndBoth) {
    auto session = login(port(), "13800000001");
    auto first = call(port(), verb::get, "/account/data", session.token)["data"];
    auto second = call(port(), verb::get, "/account/data/second", session.token)["data"];
    // Collects names into a set, so list order does not matter and a repeated name counts once.
    auto names = [](const json& list) {
        std::set<std::string> out;
        for (const auto& u : list) out.insert(u["name"].get<std::string>());
        return out;
    };
    EXPECT_EQ(names(first["friendList"]), (std::set<std::string>{"王五", "赵六"}));
    EXPECT_EQ(names(first["bothList"]), (std::set<std::string>{"李四"}));
    // Colleagues who are not friends: 钱七, 孙八 and the 33 other people of the demo organization.
    auto colleagues = names(first["contactList"]);
    EXPECT_EQ(colleagues.size(), 35u);
    EXPECT_TRUE(colleagues.contains("钱七") && colleagues.contains("孙八"));
    for (const auto& friendName : {"张三", "李四", "王五", "赵六"}) EXPECT_FALSE(colleagues.contains(friendName));
    ASSERT_EQ(first["groupList"].size(), 2u);
    bool robotFound = false;
    for (const auto& g : first["groupList"]) {
        EXPECT_FALSE(g["memberList"].empty());
        // One group with a robot is enough. Its webhook has to carry the port of the server this
        // test started.
        if (!g["robotList"].empty()) {
            robotFound = true;
            EXPECT_EQ(g["robotList"][0]["webhook"],
                      "http://127.0.0.1:" + std::to_string(port()) + "/demo/robot/webhook");
        }
    }
    EXPECT_TRUE(robotFound);
    EXPECT_EQ(second["microServerList"].size(), 2u);
    EXPECT_FALSE(second["microServerList"][0]["menuList"].empty());
    EXPECT_FALSE(second["emoticonList"][0]["itemList"].empty());
    EXPECT_EQ(second["organization"]["departmentList"].size(), 12u);
    EXPECT_TRUE(second["silentNotificationList"].is_array());
}

TEST_F(AccountTest, MalformedBodiesGetAChineseMessageNotACrash) {
    auto session = login(port(), "13800000001");
    for (const std::string& body : {"not json", "[1,2]", R"({"uid":"abc","content":"x"})", R"({"uid":2})",
                                    R"({"uid":2,"content":"x","format":99})", R"({"uid":2,"content":{"a":1}})"}) {
        auto r = httpRequest(port(), verb::post, "/message", body, {{"access-token", session.token}});
        EXPECT_EQ(r.status, 200u) << body;
        auto envelope = r.envelope();
        EXPECT_NE(envelope["code"], 200) << body;
        EXPECT_FALSE(envelope["message"].get<std::string>().empty()) << body;
    }
    // The same session must still be answered after the six bad bodies, which shows that the
    // process survived them.
    EXPECT_EQ(call(port(), verb::get, "/account/data", session.token)["code"], 200);
}

TEST_F(AccountTest, AdminInterfaceNeedsItsToken) {
    EXPECT_EQ(httpRequest(port(), verb::post, "/admin/users/2/disable").status, 403u);
    EXPECT_EQ(httpRequest(port(), verb::post, "/admin/users/2/disable", {}, {{"x-admin-token", "wrong"}}).status, 403u);
    // Signs in as user 2, the account that both refused calls tried to disable.
    login(port(), "13800000002");
}

// Starts its own server because the fixture passes --admin-token. Without that flag the admin path
// answers 404 even when a token header is sent, whereas a wrong token with the flag set gives 403.
TEST(AdminDisabled, AnswersNotFoundWithoutTheFlag) {
    TempDir data;
    ServerProcess server({}, data.path());
    EXPECT_EQ(
        httpRequest(server.port(), verb::get, "/admin/sms?phone=%2B8613800000001", {}, {{"x-admin-token", "x"}}).status,
        404u);
}
