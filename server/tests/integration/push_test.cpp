/*
 * Drives a real server process over HTTP and push sockets and checks that the two views of a
 * message agree. A typical test logs in demo accounts, binds a socket with one of the returned
 * tokens, triggers something by an HTTP call, and compares the frame that arrives with the HTTP
 * answer. The offline lookup then shows whether the message was also kept for later. Order
 * matters: a socket has to be bound before the send it should hear, and frames are read in arrival
 * order, so an expected earlier frame must be taken off before the next one is checked.
 */
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;
namespace model = com::quorvix::plat::sdk::web::model;

namespace {

// 张三 (1) and 李四 (2) are friends in the demo data.
class PushTest : public testing::Test {
protected:
    // Must stay declared before server_: members are built in this order and destroyed in reverse,
    // so the directory exists before the process starts and outlives it.
    TempDir data_;
    // gtest builds a new fixture for each test, so no test sees messages, sessions or revocations
    // of another. The token has to match the x-admin-token header sent further down, and the 200
    // ms ping interval keeps the ping test short.
    ServerProcess server_{{"--demo", "--admin-token", "test-admin", "--ping-interval-ms", "200"}, data_.path()};
    unsigned short port() const { return server_.port(); }

    // Returns the whole answer rather than just the id, so callers can also check refusals through
    // "code".
    json send(const std::string& token, int to, const std::string& text) {
        return call(port(), verb::post, "/message", token,
                    {{"uid", to}, {"content", text}, {"format", 0}, {"title", "{}"}});
    }
    // Not a neutral query: the server remembers what a lookup returned to this token's session,
    // and a later /message/receive/all from that session drops exactly that. Calling this with a
    // token therefore changes what its next receive/all clears.
    bool inOffline(const std::string& token, std::int64_t id) {
        auto list = call(port(), verb::get, "/message/lookup/offline", token);
        for (const auto& m : list["data"])
            if (m["id"].get<std::int64_t>() == id) return true;
        return false;
    }
};

}  // namespace

TEST_F(PushTest, MessageArrivesLiveAndStaysOfflineUntilAcknowledged) {
    auto a = login(port(), "13800000001");
    auto b = login(port(), "13800000002");
    PushClient bPush(port());
    // Waiting for the "200" makes sure the socket is attached to the account before the message is
    // sent.
    ASSERT_EQ(bPush.bindAndWait("2", b.token, "device-b"), "200");

    // The ampersand, the tags and the Chinese text must come back unchanged, so any escaping or
    // re-encoding on the way would fail the content check below.
    auto sent = send(a.token, 2, "你好 & <b>李四</b>");
    ASSERT_EQ(sent["code"], 200) << sent;
    auto id = sent["data"].get<std::int64_t>();
    EXPECT_GT(sent["timestamp"].get<std::int64_t>(), 0);

    auto m = bPush.nextMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id(), id);
    EXPECT_EQ(m->action(), "0");
    EXPECT_EQ(m->content(), "你好 & <b>李四</b>");
    EXPECT_EQ(m->sender(), "1");
    EXPECT_EQ(m->receiver(), "2");
    EXPECT_EQ(m->format(), "0");
    EXPECT_EQ(m->timestamp(), sent["timestamp"].get<std::int64_t>());

    // Live delivery does not count as receipt. The message leaves the offline list only when the
    // client acknowledges its id.
    EXPECT_TRUE(inOffline(b.token, id));
    EXPECT_EQ(call(port(), verb::post, "/message/receive/" + std::to_string(id) + "?action=0", b.token)["code"], 200);
    EXPECT_FALSE(inOffline(b.token, id));
}

TEST_F(PushTest, ReceiveAllClearsOnlyWhatTheLookupReturned) {
    auto a = login(port(), "13800000001");
    auto b = login(port(), "13800000002");
    auto first = send(a.token, 2, "one")["data"].get<std::int64_t>();
    // This lookup draws the line between the two messages: "one" has been returned to the session,
    // while "two" is sent afterwards and so must survive the receive/all.
    EXPECT_TRUE(inOffline(b.token, first));
    auto later = send(a.token, 2, "two")["data"].get<std::int64_t>();
    call(port(), verb::post, "/message/receive/all", b.token);
    EXPECT_FALSE(inOffline(b.token, first));
    EXPECT_TRUE(inOffline(b.token, later));
}

TEST_F(PushTest, BatchAcknowledgementDropsExactlyTheNamedIds) {
    auto a = login(port(), "13800000001");
    auto b = login(port(), "13800000002");
    std::vector<std::int64_t> ids;
    for (const char* text : {"one", "two", "three"}) ids.push_back(send(a.token, 2, text)["data"].get<std::int64_t>());
    // The inner braces become a JSON array because their elements are plain numbers. Naming the
    // first and third id shows that the one between them is not swept along.
    EXPECT_EQ(call(port(), verb::post, "/message/receive/batch", b.token, {{"ids", {ids[0], ids[2]}}})["code"], 200);
    EXPECT_FALSE(inOffline(b.token, ids[0]));
    EXPECT_TRUE(inOffline(b.token, ids[1]));
    EXPECT_FALSE(inOffline(b.token, ids[2]));

    // The list has 1001 entries but only one distinct id. It has to be refused as a whole, which
    // the last lookup proves by still finding ids[1].
    json tooMany = json::array();
    for (int i = 0; i < 1001; ++i) tooMany.push_back(ids[1]);
    EXPECT_NE(call(port(), verb::post, "/message/receive/batch", b.token, {{"ids", tooMany}})["code"], 200);
    EXPECT_TRUE(inOffline(b.token, ids[1]));
}

// Two sessions of one user (two devices, or two pages) look up and acknowledge
// in turns: an acknowledgement drops only what its own session was given.
TEST_F(PushTest, ReceiveAllDropsOnlyWhatThatSessionWasGiven) {
    auto a = login(port(), "13800000001");
    auto first = login(port(), "13800000002");
    auto second = login(port(), "13800000002");
    // A separate session does the checking, because a lookup with first's or second's token would
    // add to what that session was given and change its next receive/all.
    auto observer = login(port(), "13800000002");
    auto early = send(a.token, 2, "early")["data"].get<std::int64_t>();
    // At this point only "early" exists, so that is all the first session is given. The second
    // session looks after "late" was sent.
    ASSERT_TRUE(inOffline(first.token, early));
    auto late = send(a.token, 2, "late")["data"].get<std::int64_t>();
    ASSERT_TRUE(inOffline(second.token, late));

    EXPECT_EQ(call(port(), verb::post, "/message/receive/all", first.token)["code"], 200);
    EXPECT_FALSE(inOffline(observer.token, early));
    EXPECT_TRUE(inOffline(observer.token, late));  // the first session never saw it

    EXPECT_EQ(call(port(), verb::post, "/message/receive/all", second.token)["code"], 200);
    EXPECT_FALSE(inOffline(observer.token, late));
}

TEST_F(PushTest, OnlyFriendsOrColleaguesMayMessage) {
    auto wang = login(port(), "13800000003");  // 王五: friend of 张三, no relation to 孙八
    EXPECT_NE(send(wang.token, 6, "hi")["code"], 200);
    // The same token succeeds here, so the refusal above comes from the relation between the two
    // users and not from the login.
    EXPECT_EQ(send(wang.token, 1, "hi")["code"], 200);
    auto zhang = login(port(), "13800000001");
    EXPECT_EQ(send(zhang.token, 6, "同事你好")["code"], 200);  // colleague
    EXPECT_NE(send(zhang.token, 1, "myself")["code"], 200);
}

TEST_F(PushTest, BindNeedsTheTokenOfThatAccount) {
    auto a = login(port(), "13800000001");
    PushClient push(port());
    // The token is valid but belongs to user 1, so claiming uid 2 must fail. All three binds use
    // one socket: a 401 leaves the connection open for another try.
    EXPECT_EQ(push.bindAndWait("2", a.token, "device-x"), "401");
    EXPECT_EQ(push.bindAndWait("1", "", "device-x"), "401");
    EXPECT_EQ(push.bindAndWait("1", a.token, "device-x"), "200");
}

TEST_F(PushTest, ReadReceiptsReachTheAuthor) {
    auto a = login(port(), "13800000001");
    auto b = login(port(), "13800000002");
    PushClient aPush(port());
    ASSERT_EQ(aPush.bindAndWait("1", a.token, "device-a"), "200");
    auto id1 = send(a.token, 2, "x")["data"].get<std::int64_t>();
    auto id2 = send(a.token, 2, "y")["data"].get<std::int64_t>();
    auto foreign = send(b.token, 1, "z")["data"].get<std::int64_t>();  // not A's: must be filtered out
    // Without this read the next one would return this message in place of the receipt.
    aPush.nextMessage();                                               // "0" from B
    call(port(), verb::post, "/message/read", b.token, {{"uid", 1}, {"idList", {id1, id2, foreign}}});
    auto receipt = aPush.nextMessage();
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->action(), "100");
    // The ids are joined in the order of the request, with a comma and no space: ids 7 and 8 would
    // give "7,8".
    EXPECT_EQ(receipt->content(), std::to_string(id1) + "," + std::to_string(id2));
    EXPECT_EQ(receipt->sender(), "2");
}

TEST_F(PushTest, GroupMessagesAndGroupReceipts) {
    auto zhang = login(port(), "13800000001");  // owner of group 1 (张三, 李四, 王五, 赵六)
    auto li = login(port(), "13800000002");
    auto sun = login(port(), "13800000006");  // not a member
    PushClient liPush(port()), zhangPush(port());
    ASSERT_EQ(liPush.bindAndWait("2", li.token, "device-li"), "200");
    ASSERT_EQ(zhangPush.bindAndWait("1", zhang.token, "device-zhang"), "200");

    json body = {{"groupId", 1}, {"content", "大家好"}, {"format", 0}, {"title", R"({"at":[2]})"}};
    // The refused send comes first on purpose of order: had it gone through, it would be the first
    // frame li reads and the sender check below would fail.
    EXPECT_NE(call(port(), verb::post, "/message/group", sun.token, body)["code"], 200);
    auto sent = call(port(), verb::post, "/message/group", zhang.token, body);
    ASSERT_EQ(sent["code"], 200) << sent;
    auto m = liPush.nextMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->action(), "3");
    EXPECT_EQ(m->sender(), "1");
    EXPECT_EQ(m->extra(), "1");
    EXPECT_EQ(m->receiver(), "2");
    // The request's title held only "at". The server adds the author's name and keeps the mention
    // list, so both must be present in the parsed result.
    auto title = json::parse(m->title());
    EXPECT_EQ(title["name"], "张三");
    EXPECT_EQ(title["at"], json::array({2}));

    auto id = sent["data"].get<std::int64_t>();
    // The nested braces build {"1": [id]}: a pair whose first element is a string turns into an
    // object member, and the lone id into an array.
    call(port(), verb::post, "/message/read/group", li.token, {{"groupId", 1}, {"content", {{"1", {id}}}}});
    auto receipt = zhangPush.nextMessage();
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->action(), "321");
    EXPECT_EQ(receipt->content(), std::to_string(id));
}

TEST_F(PushTest, RevokeOwnRecentMessagesOnly) {
    auto a = login(port(), "13800000001");
    auto b = login(port(), "13800000002");
    PushClient bPush(port());
    ASSERT_EQ(bPush.bindAndWait("2", b.token, "device-b"), "200");
    auto id = send(a.token, 2, "oops")["data"].get<std::int64_t>();
    bPush.nextMessage();

    auto path = "/message/revoke/" + std::to_string(id) + "?action=0";
    // The refusal for a non-author has to be checked while the message is still there. After the
    // real revocation any further attempt is refused anyway and would prove nothing about
    // authorship.
    EXPECT_NE(call(port(), verb::delete_, path, b.token)["code"], 200);  // not the author
    ASSERT_EQ(call(port(), verb::delete_, path, a.token)["code"], 200);
    auto notice = bPush.nextMessage();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->action(), "101");
    EXPECT_EQ(notice->content(), std::to_string(id));
    EXPECT_NE(call(port(), verb::delete_, path, a.token)["code"], 200);  // already revoked

    // The seeded reply of 张三 to 李四 is an hour old.
    auto history = call(port(), verb::get, "/message/lookup/p2p?id=2&fromId=null", a.token);
    // Zero means not found. The assertion after the loop stops the test if the seeded message is
    // missing, so the refusal below cannot come from asking for a nonexistent id.
    std::int64_t old = 0;
    for (const auto& m : history["data"])
        if (m["content"] == "收到，我三点到。") old = m["id"];
    ASSERT_NE(old, 0);
    auto late = call(port(), verb::delete_, "/message/revoke/" + std::to_string(old) + "?action=0", a.token);
    EXPECT_NE(late["code"], 200);
    // The text is compared as well, since a bare error code could also stem from another refusal,
    // such as the ones above.
    EXPECT_EQ(late["message"], "消息发送超过5分钟，无法撤回");
}

TEST_F(PushTest, HistoryPagesByCursor) {
    auto a = login(port(), "13800000001");
    // With the one seeded message the conversation holds 26 entries. The first page is m24 down to
    // m5, and the second is m4 down to m0 plus the seeded one, which makes 6.
    for (int i = 0; i < 25; ++i) send(a.token, 4, "m" + std::to_string(i));
    auto first = call(port(), verb::get, "/message/lookup/p2p?id=4&fromId=null", a.token);
    ASSERT_EQ(first["data"].size(), 20u);
    EXPECT_EQ(first["page"]["count"], 20);
    EXPECT_EQ(first["data"][0]["content"], "m24");
    // Index 19 is m5, the last item of the page. The cursor is exclusive: passing its id makes the
    // next page begin at m4, with no repeat and no gap.
    auto oldest = first["data"][19]["id"].get<std::int64_t>();
    auto second = call(port(), verb::get, "/message/lookup/p2p?id=4&fromId=" + std::to_string(oldest), a.token);
    EXPECT_EQ(second["page"]["count"], 6);  // five more and the seeded question of 赵六
    EXPECT_EQ(second["data"][0]["content"], "m4");
    // Every item names its author and its time, whichever side wrote it.
    EXPECT_EQ(second["data"][5]["extra"], "4");
    for (const auto& page : {first, second})
        for (const auto& m : page["data"]) {
            EXPECT_EQ(m["extra"], m["sender"]) << m;
            EXPECT_EQ(m["createTime"], m["timestamp"]) << m;
        }
}

TEST_F(PushTest, NewWebDeviceReplacesTheOldOneWith999) {
    auto first = login(port(), "13800000002");
    auto second = login(port(), "13800000002");
    auto phone = login(port(), "13800000002");
    PushClient oldWeb(port()), phonePush(port()), newWeb(port());
    ASSERT_EQ(oldWeb.bindAndWait("2", first.token, "web-old"), "200");
    ASSERT_EQ(phonePush.bindAndWait("2", phone.token, "phone-1", "android"), "200");
    // Sends the bind without waiting for its answer. What matters next is the frame that it causes
    // on the old socket.
    newWeb.bind("2", second.token, "web-new", "web", "Firefox");

    auto kicked = oldWeb.nextMessage();
    ASSERT_TRUE(kicked);
    EXPECT_EQ(kicked->action(), "999");
    EXPECT_EQ(kicked->content(), "Firefox");
    // An empty result alone could be a timeout, so closedByServer() is needed to tell a real close
    // from mere silence.
    EXPECT_FALSE(oldWeb.next(std::chrono::seconds(5)));  // then closed
    EXPECT_TRUE(oldWeb.closedByServer());
    // Being replaced also ends the login behind the old socket, while the new web session and the
    // phone keep theirs.
    EXPECT_EQ(call(port(), verb::get, "/account/data", first.token)["httpStatus"], 401);
    EXPECT_EQ(call(port(), verb::get, "/account/data", second.token)["code"], 200);
    EXPECT_EQ(call(port(), verb::get, "/account/data", phone.token)["code"], 200);

    auto a = login(port(), "13800000001");
    auto id = send(a.token, 2, "still here")["data"].get<std::int64_t>();
    auto onPhone = phonePush.nextMessage();
    ASSERT_TRUE(onPhone);
    EXPECT_EQ(onPhone->id(), id);
}

TEST_F(PushTest, OtherDevicesGetCopiesOfMyMessages) {
    auto web = login(port(), "13800000001");
    auto phone = login(port(), "13800000001");
    PushClient webPush(port()), phonePush(port());
    ASSERT_EQ(webPush.bindAndWait("1", web.token, "web-1"), "200");
    // The platform differs from the web socket's, so both stay bound. A second web device would
    // push the first one out.
    ASSERT_EQ(phonePush.bindAndWait("1", phone.token, "phone-1", "android"), "200");
    auto id = send(web.token, 2, "copy me")["data"].get<std::int64_t>();
    auto copy = phonePush.nextMessage();
    ASSERT_TRUE(copy);
    // A copy has its own action, so a client can tell it from an incoming "0". The sender is the
    // user itself and extra names the other side of the conversation.
    EXPECT_EQ(copy->action(), "109");
    EXPECT_EQ(copy->id(), id);
    EXPECT_EQ(copy->sender(), "1");
    EXPECT_EQ(copy->extra(), "2");
}

TEST_F(PushTest, DisabledAccountGets998AndItsTokenIsRefused) {
    auto b = login(port(), "13800000002");
    PushClient push(port());
    ASSERT_EQ(push.bindAndWait("2", b.token, "device-b"), "200");
    auto r = httpRequest(port(), verb::post, "/admin/users/2/disable", {}, {{"x-admin-token", "test-admin"}});
    ASSERT_EQ(r.status, 200u);
    auto notice = push.nextMessage();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->action(), "998");
    // Disabling works on tokens already issued, not just on later logins. This check reads the
    // HTTP status, whereas the new login below is refused through the envelope's code.
    EXPECT_EQ(call(port(), verb::get, "/account/data", b.token)["httpStatus"], 401);
    // The plus sign of the country code is written as %2B because a bare plus in a query string is
    // commonly decoded as a space.
    auto again = httpRequest(port(), verb::post,
                             "/user/login?telephone=%2B8613800000002&password=" + std::string(kDemoPasswordDigest));
    EXPECT_EQ(again.envelope()["code"], 403);
}

TEST_F(PushTest, AdminPushDeliversAsTheServiceWould) {
    auto b = login(port(), "13800000002");
    PushClient push(port());
    ASSERT_EQ(push.bindAndWait("2", b.token, "device-b"), "200");
    auto r = httpRequest(port(), verb::post, "/admin/push",
                         json{{"uid", 2}, {"action", "500"}, {"content", "moment"}, {"sender", "3"}}.dump(),
                         {{"x-admin-token", "test-admin"}});
    // One id ties the three views together: the admin answer, the live frame and the offline
    // entry.
    auto id = r.envelope()["data"].get<std::int64_t>();
    auto m = push.nextMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->action(), "500");
    EXPECT_EQ(m->id(), id);
    EXPECT_TRUE(inOffline(b.token, id));
}

TEST_F(PushTest, ServerPingsAndDropsSilentConnections) {
    // This socket never binds, so pings start with the connection and do not wait for a login.
    PushClient silent(port());
    auto ping = silent.nextRaw(std::chrono::seconds(5));
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->type, 1);
    // Never answering: the server closes the connection after a few intervals.
    while (silent.nextRaw(std::chrono::seconds(5))) {
    }
    EXPECT_TRUE(silent.closedByServer());

    PushClient lively(port());
    for (int i = 0; i < 5; ++i) {
        auto frame = lively.nextRaw(std::chrono::seconds(5));
        ASSERT_TRUE(frame) << "closed although it answered";
        // The explicit length is required: the literal starts with a NUL, so a constructor taking
        // only the pointer would yield an empty string. The length counts that byte plus four
        // letters.
        lively.sendRaw(std::string("\0PONG", 5));
    }
}

TEST_F(PushTest, MalformedFramesLeaveTheServiceHealthy) {
    auto a = login(port(), "13800000001");
    PushClient push(port());
    for (const std::string& bad : {std::string(), std::string("\x09garbage"), std::string("\x03\xff\xff\xff\xff"),
                                   std::string("\x02\x08\x01"), std::string("\x00PO", 3)})
        push.sendRaw(bad);
    // Binding on the very socket that sent the bad frames shows that they neither closed it nor
    // upset the handling of later frames.
    EXPECT_EQ(push.bindAndWait("1", a.token, "device-a"), "200");

    PushClient oversized(port());
    // The server refuses the frame and closes; the write itself may already fail.
    try {
        // One leading byte plus 200 * 1024 gives 204801 bytes. A separate socket is used because
        // this one is expected to be closed.
        oversized.sendRaw(std::string(1, '\x03') + std::string(200 * 1024, 'x'));
        EXPECT_FALSE(oversized.next(std::chrono::seconds(5)));
    } catch (const boost::system::system_error&) {
    }

    // A new connection shows that the refusal hit only the oversized sender and not the process.
    PushClient fresh(port());
    EXPECT_EQ(fresh.bindAndWait("1", a.token, "device-a"), "200");
}

TEST_F(PushTest, TypingIsLiveOnly) {
    auto a = login(port(), "13800000001");
    auto b = login(port(), "13800000002");
    PushClient push(port());
    ASSERT_EQ(push.bindAndWait("2", b.token, "device-b"), "200");
    call(port(), verb::post, "/message/typing?uid=2", a.token);
    auto typing = push.nextMessage();
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->action(), "108");
    // The frame carries an id like any other, yet that id must not turn up in the lookup: a user
    // who was offline should not learn of old typing.
    EXPECT_FALSE(inOffline(b.token, typing->id()));
}
