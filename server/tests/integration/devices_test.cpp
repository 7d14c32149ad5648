/*
 * Checks what the server remembers about a user's devices: tokens that sign a device in without a
 * password, copies of a user's own messages for their other devices, and the recent conversations
 * a new session loads. A device token is issued through a live session and tied to a device id,
 * and signing in with it yields a separate session token. Binding a push channel links a session
 * to a device, which later decides whose copies it sees. The tests rely on this order of binding,
 * sending and acknowledging.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

// 张三 (1) and 李四 (2) are friends in the demo data.
class DevicesTest : public testing::Test {
protected:
    TempDir data_;
    ServerProcess server_{{"--demo"}, data_.path()};
    unsigned short port() const { return server_.port(); }

    // Needs a live session token and returns the device token for that session's account. It uses
    // EXPECT because ASSERT macros work only in functions that return void.
    std::string issue(const std::string& token, const std::string& deviceId) {
        auto answer = call(port(), verb::post, "/user/device-token", token, {{"deviceId", deviceId}});
        EXPECT_EQ(answer["code"], 200) << answer;
        return answer["data"]["deviceToken"].get<std::string>();
    }
    // Sends no session token, since the device token stands in for the password. The default
    // number belongs to 张三.
    json deviceSignIn(const std::string& deviceId, const std::string& deviceToken,
                      const std::string& telephone = "+8613800000001") {
        return call(port(), verb::post, "/user/login/device", "",
                    {{"telephone", telephone}, {"deviceId", deviceId}, {"deviceToken", deviceToken}});
    }
    std::vector<json> offline(const std::string& token, const std::string& query = {}) {
        auto list = call(port(), verb::get, "/message/lookup/offline" + query, token);
        return {list["data"].begin(), list["data"].end()};
    }
    // Compares id and action together, so a record with the right id but a different action does
    // not count.
    static bool holds(const std::vector<json>& records, std::int64_t id, const std::string& action) {
        for (const auto& r : records)
            if (r["id"].get<std::int64_t>() == id && r["action"] == action) return true;
        return false;
    }
    // Everything the service wrote to its data directory, as bytes.
    std::string dataBytes() const {
        // Reads in binary mode so that database files are searched byte for byte. Call it after
        // stopping the server, when the contents have been written out.
        std::string all;
        for (const auto& entry : fs::recursive_directory_iterator(data_.path())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }
};

}  // namespace

TEST_F(DevicesTest, DeviceTokenSignsInOnItsOwnDeviceAndIsStoredAsAHashOnly) {
    auto zhang = login(port(), "13800000001");
    auto deviceToken = issue(zhang.token, "dev-a");
    EXPECT_EQ(deviceToken.size(), 64u);

    auto signedIn = deviceSignIn("dev-a", deviceToken);
    ASSERT_EQ(signedIn["code"], 200) << signedIn;
    EXPECT_EQ(signedIn["data"]["id"], 1);
    auto session = signedIn["token"].get<std::string>();
    EXPECT_NE(session, deviceToken);
    EXPECT_EQ(call(port(), verb::get, "/account/data", session)["code"], 200);

    EXPECT_EQ(deviceSignIn("dev-b", deviceToken)["code"], 403);                    // another device
    EXPECT_EQ(deviceSignIn("dev-a", deviceToken, "+8613800000002")["code"], 403);  // another account
    // Has the length of a real token but was not issued, so length alone is not enough to sign in.
    EXPECT_EQ(deviceSignIn("dev-a", std::string(64, '0'))["code"], 403);

    server_.stop();  // checkpoints the database files
    EXPECT_EQ(dataBytes().find(deviceToken), std::string::npos);
}

TEST_F(DevicesTest, RevokedDeviceTokensAreRefused) {
    struct Case {
        const char* name;
        std::function<void(const std::string& deviceToken)> revoke;
    };
    const std::vector<Case> cases = {
        {"sign-out on that device",
         [&](const std::string& deviceToken) {
             // The session has to come from the device sign-in, because that ties it to dev-a.
             // Logging it out must end the device token too, not just the session.
             auto session = deviceSignIn("dev-a", deviceToken)["token"].get<std::string>();
             EXPECT_EQ(call(port(), verb::get, "/user/logout", session)["code"], 200);
         }},
        {"revoked by the user",
         [&](const std::string&) {
             // A password session, not one of dev-a, withdraws the token by naming the device.
             auto other = login(port(), "13800000001");
             EXPECT_EQ(call(port(), verb::delete_, "/user/device-token?deviceId=dev-a", other.token)["code"], 200);
         }},
        {"another web device takes over",
         [&](const std::string&) {
             auto other = login(port(), "13800000001");
             // The bind alone has to revoke the token of dev-a. The push client is closed when
             // this function returns, so the revocation must outlast the connection.
             PushClient push(port());
             EXPECT_EQ(push.bindAndWait("1", other.token, "dev-b"), "200");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server, so issuing for dev-a must work again after the previous case
        // revoked it. The sign-in that follows proves the new token valid, so the later 403 comes
        // from the revocation.
        auto deviceToken = issue(login(port(), "13800000001").token, "dev-a");
        ASSERT_EQ(deviceSignIn("dev-a", deviceToken)["code"], 200);
        c.revoke(deviceToken);
        EXPECT_EQ(deviceSignIn("dev-a", deviceToken)["code"], 403);
    }
}

TEST_F(DevicesTest, CopiesOfOwnSendsWaitOfflineForTheOtherDevicesOnly) {
    auto web = login(port(), "13800000001");
    auto phone = login(port(), "13800000001");
    PushClient webPush(port());
    ASSERT_EQ(webPush.bindAndWait("1", web.token, "web-1"), "200");
    {
        // The inner block closes the phone's channel before anything is sent. The bind is still
        // needed, because the phone later reads its offline list without naming a device.
        PushClient phonePush(port());
        ASSERT_EQ(phonePush.bindAndWait("1", phone.token, "phone-1", "android"), "200");
    }  // the phone is closed while the web device sends

    auto groups = call(port(), verb::get, "/account/data", web.token)["data"]["groupList"];
    ASSERT_FALSE(groups.empty());
    auto groupId = groups[0]["id"].get<std::int64_t>();
    auto chat = call(port(), verb::post, "/message", web.token,
                     {{"uid", 2}, {"content", "from the web"}, {"format", 0}, {"title", "{}"}});
    auto group = call(port(), verb::post, "/message/group", web.token,
                      {{"groupId", groupId}, {"content", "to the group"}, {"format", 0}, {"title", "{}"}});
    ASSERT_EQ(chat["code"], 200) << chat;
    ASSERT_EQ(group["code"], 200) << group;
    auto chatId = chat["data"].get<std::int64_t>(), groupMessageId = group["data"].get<std::int64_t>();

    auto onWeb = offline(web.token);
    // 109 is the action on the copy of the sender's own chat message and 320 the one on the copy
    // of the group message. The sending device must see neither.
    EXPECT_FALSE(holds(onWeb, chatId, "109"));
    EXPECT_FALSE(holds(onWeb, groupMessageId, "320"));
    // The sending device clears its own list; the phone's copies stay.
    EXPECT_EQ(call(port(), verb::post, "/message/receive/all", web.token)["code"], 200);
    auto onPhone = offline(phone.token);
    EXPECT_TRUE(holds(onPhone, chatId, "109"));
    EXPECT_TRUE(holds(onPhone, groupMessageId, "320"));

    // A new session of the sending device names its device before its push channel binds.
    auto again = login(port(), "13800000001");
    EXPECT_FALSE(holds(offline(again.token, "?deviceId=web-1"), chatId, "109"));
    EXPECT_TRUE(holds(offline(again.token, "?deviceId=phone-1"), chatId, "109"));
}

TEST_F(DevicesTest, RecentConversationsCarryTheirLastPageFromBothSides) {
    auto zhang = login(port(), "13800000001");
    auto li = login(port(), "13800000002");
    auto send = [&](const std::string& token, int to, const std::string& text) {
        return call(port(), verb::post, "/message", token,
                    {{"uid", to}, {"content", text}, {"format", 0}, {"title", "{}"}})["data"]
            .get<std::int64_t>();
    };
    auto hello = send(zhang.token, 2, "你好");
    auto reply = send(li.token, 1, "你好，张三");
    // Fetches and acknowledges the reply, so that it leaves the offline list. The next message is
    // sent after this and is therefore still waiting when the recent conversations are read.
    offline(zhang.token);
    call(port(), verb::post, "/message/receive/all", zhang.token);
    auto waiting = send(li.token, 1, "还没收到");

    auto recent = call(port(), verb::get, "/message/lookup/recent", login(port(), "13800000001").token);
    ASSERT_EQ(recent["code"], 200) << recent;
    ASSERT_FALSE(recent["data"].empty());
    const auto& first = recent["data"][0];
    EXPECT_EQ(first["action"], "0");
    EXPECT_EQ(first["id"], 2);
    // Pairs the message id, a number, with the sender, which the server sends as a string.
    std::vector<std::pair<std::int64_t, std::string>> seen;
    for (const auto& m : first["messageList"]) seen.emplace_back(m["id"].get<std::int64_t>(), m["sender"]);
    // Newest first (the demo data's earlier messages follow); the one still in the offline list comes from there.
    ASSERT_GE(seen.size(), 2u);
    // Drops the older demo messages. The size check comes first because resize would otherwise pad
    // a short list with empty pairs.
    seen.resize(2);
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::string>>{{reply, "2"}, {hello, "1"}}));
    EXPECT_TRUE(holds(offline(zhang.token), waiting, "0"));

    // A device that already holds everything up to `reply` gets nothing more.
    auto newer = call(port(), verb::get, "/message/lookup/recent?afterId=" + std::to_string(reply), zhang.token);
    // The waiting message is newer than the reply but still belongs to the offline list, so it may
    // not appear here. Comparing with an empty array also rejects null.
    EXPECT_EQ(newer["data"], json::array()) << newer;
}
