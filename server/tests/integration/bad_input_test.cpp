/*
 * Sends a running demo server malformed, forbidden and unauthenticated requests and checks that
 * they are refused without side effects. The fixture starts a new server process on its own data
 * directory for each test, and the tests sign in by telephone to get tokens. Refusals come in two
 * forms: a request refused for its content or its sender's rights gets HTTP 200 with an envelope
 * code other than 200, while a missing or dead token gets HTTP 401. Side effects show up by
 * comparing offline lists and histories before and after the refused requests.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

// Demo data: 张三 (1) is a friend of 李四 (2) and 王五 (3); 钱七 (5) is 张三's
// colleague, in no group and unrelated to 王五. Group 1 is 张三, 李四, 王五, 赵六.
class BadInputTest : public testing::Test {
protected:
    // Must stay above server_: members are built in declaration order and server_ takes its path
    // from here. Destruction runs the other way, so the server object goes before its directory.
    TempDir data_;
    ServerProcess server_{{"--demo"}, data_.path()};
    unsigned short port() const { return server_.port(); }

    // Picks the ids of one action out of the user's offline list, in the server's order and with
    // duplicates kept. Comparing two results relies on a lookup leaving the entries in place until
    // they are acknowledged. An answer without data gives an empty vector, not an exception.
    std::vector<std::int64_t> offlineIds(const std::string& token, const std::string& action) {
        std::vector<std::int64_t> ids;
        auto list = call(port(), verb::get, "/message/lookup/offline", token);
        for (const auto& m : list["data"])
            if (m["action"] == action) ids.push_back(m["id"].get<std::int64_t>());
        return ids;
    }
    // Asked at the end of a test: the server must still be answering after all the bad requests,
    // and this token must still be live.
    void expectHealthy(const std::string& token) {
        EXPECT_EQ(call(port(), verb::get, "/account/data", token)["code"], 200);
    }
};

// Looks for a UTF-8 lead byte between E4 and E9, the range that covers the common Chinese
// characters: 张 is E5 BC A0, so its first byte matches. Continuation bytes lie between 80 and BF
// and cannot match. The loop variable has to be unsigned, because a signed char would hold these
// bytes as negative numbers and the test would never be true.
bool hasChinese(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0xE4 && c <= 0xE9) return true;
    return false;
}

// nested(3) gives [[[]]]. The brackets balance, so the text is valid JSON and its depth alone is
// the difficulty; a depth of 100000 makes 200,000 bytes.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// One request that must be refused. It carries no expected code, since the same checks apply to
// every row; `who` is a key of the token map in the test and has to exist there.
struct Case {
    const char* who;  // "a" 张三, "q" 钱七, "" nobody
    verb method;
    std::string target;
    std::string body;
};

}  // namespace

// Every row must come back as HTTP 200 with a JSON object, a code other than 200 and a Chinese
// message. The status and the object are asserted, because the checks after them read the
// envelope; the other two are expectations, so one wrong row does not hide the later ones.
TEST_F(BadInputTest, RefusalsAreEnvelopesWithAChineseMessage) {
    // The empty key stands for a caller who is not signed in; its empty token means that no header
    // is sent.
    std::map<std::string, std::string> tokens = {
        {"a", login(port(), "13800000001").token}, {"q", login(port(), "13800000005").token}, {"", ""}};
    // Well-formed JSON with 71,680 characters in the title, so only its size sets it apart from an
    // ordinary title.
    std::string bigTitle = R"({"uid":2,"content":"x","title":{"t":")" + std::string(70 * 1024, 'x') + R"("}})";
    // Many rows spoil a single detail of a request that would otherwise work, so the refusal can
    // be traced to it: uid 2 with content "x" is fine, uid 2.5 is not. In the targets, %20 is a
    // name made of one blank and %FF%FE is not valid UTF-8. Rows for 钱七 are well formed and fail
    // on his missing relation or group membership.
    const std::vector<Case> cases = {
        // malformed JSON and wrong types
        {"a", verb::post, "/message", R"({"uid":2,"content":)"},
        {"a", verb::post, "/message", R"({"uid":true,"content":"x"})"},
        {"a", verb::post, "/message", R"({"uid":2.5,"content":"x"})"},
        {"a", verb::post, "/message", R"({"uid":-2,"content":"x"})"},
        {"a", verb::post, "/message", R"({"uid":2,"content":"x","title":"not json"})"},
        {"a", verb::post, "/message", R"({"uid":2,"content":"x","title":[1]})"},
        {"a", verb::post, "/message", R"({"uid":2,"content":"x","title":{"a":)" + nested(100000) + "}}"},
        {"a", verb::post, "/message/read", R"({"uid":2,"idList":)" + nested(100000) + "}"},
        {"a", verb::post, "/message", bigTitle},
        {"a", verb::post, "/message/read", R"({"uid":[2]})"},
        {"a", verb::post, "/message/read/group", R"({"groupId":1,"content":"{broken"})"},
        {"a", verb::post, "/friend/alias", R"({"uid":2,"alias":[1]})"},
        {"", verb::post, "/user/register", "[]"},
        // missing fields
        {"a", verb::post, "/message", R"({"uid":2,"content":""})"},
        {"a", verb::post, "/message/group", R"({"content":"x"})"},
        {"a", verb::post, "/message/forward", R"({"content":"x","receiver":"2"})"},
        {"a", verb::post, "/message/forward", R"({"content":"x","receiver":[{"action":"7","id":2}]})"},
        {"a", verb::post, "/friend/accept", "{}"},
        {"", verb::post, "/user/register", "{}"},
        {"", verb::post, "/upload", "plain"},
        // unknown ids and bad parameters
        {"a", verb::post, "/message", R"({"uid":999999,"content":"x"})"},
        {"a", verb::post, "/message/group", R"({"groupId":999999,"content":"x"})"},
        {"a", verb::delete_, "/message/revoke/abc?action=0", ""},
        {"a", verb::delete_, "/message/revoke/999999?action=0", ""},
        {"a", verb::get, "/message/lookup/p2p?id=abc", ""},
        {"a", verb::post, "/message/typing?uid=abc", ""},
        {"a", verb::post, "/friend/apply/999999", ""},
        {"a", verb::post, "/friend/apply/1", ""},
        {"a", verb::post, "/friend/accept", R"({"uid":6})"},
        {"a", verb::delete_, "/friend/999999", ""},
        {"a", verb::post, "/notification/silent?type=9&targetId=2", ""},
        {"a", verb::patch, "/user/name?name=%20", ""},
        {"a", verb::patch, "/user/name?name=%FF%FE", ""},
        {"a", verb::get, "/user/abc", ""},
        {"a", verb::get, "/user/999999", ""},
        {"a", verb::get, "/emoticon/item/list/abc", ""},
        {"a", verb::post, "/emoticon/999999", ""},
        {"a", verb::get, "/emoticon/mall/list/-1", ""},
        {"a", verb::get, "/file/upload/sign?bucket=nope&name=x", ""},
        {"", verb::get, "/code/register/123", ""},
        {"", verb::post, "/user/login?telephone=%2B8613800000001&password=zz", ""},
        // not allowed for this account
        {"q", verb::post, "/message", R"({"uid":3,"content":"x"})"},
        {"q", verb::post, "/message/group", R"({"groupId":1,"content":"x"})"},
        {"q", verb::post, "/message/read/group", R"({"groupId":1,"content":{}})"},
        {"q", verb::get, "/message/lookup/group?id=1", ""},
        {"a", verb::post, "/friend/alias", R"({"uid":5,"alias":"x"})"},
        {"a", verb::get, "/file/upload/sign?bucket=zuno-user-icon&name=2", ""},
        // over the body limit
        {"a", verb::post, "/message", std::string(3 * 1024 * 1024, ' ')},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> headers;
        if (!tokens.at(c.who).empty()) headers["access-token"] = tokens.at(c.who);
        // The body is cut to 60 characters, otherwise a failing row with a nested or oversized
        // body would flood the output.
        auto label = std::string(boost::beast::http::to_string(c.method)) + " " + c.target + " " + c.body.substr(0, 60);
        auto r = httpRequest(port(), c.method, c.target, c.body, headers);
        ASSERT_EQ(r.status, 200u) << label;
        // With exceptions switched off, a body that is not JSON parses to a discarded value, for
        // which is_object() is false; the row then fails with its label instead of throwing.
        auto envelope = json::parse(r.body, nullptr, false);
        ASSERT_TRUE(envelope.is_object()) << label << " -> " << r.body.substr(0, 200);
        EXPECT_NE(envelope["code"], 200) << label;
        EXPECT_TRUE(hasChinese(envelope["message"].get<std::string>())) << label << " -> " << envelope["message"];
    }
    expectHealthy(tokens["a"]);
}

// Tries 30 routes with three tokens each, 90 requests in all: no token, one that was never issued,
// and one whose session was logged out. Expectations rather than assertions let a single run
// report each route that lets a caller through.
TEST_F(BadInputTest, EveryAccountCallNeedsALiveToken) {
    auto a = login(port(), "13800000001");
    auto b = login(port(), "13800000002");
    auto waiting = offlineIds(b.token, "0");
    // A second session of 张三, ended at once. The token in `a` belongs to the same user and must
    // survive this logout, which the last line of the test checks.
    auto revoked = login(port(), "13800000001");
    ASSERT_EQ(call(port(), verb::get, "/user/logout", revoked.token)["code"], 200);
    const std::vector<std::pair<verb, std::string>> routes = {
        {verb::get, "/user/logout"},
        {verb::get, "/account/data"},
        {verb::get, "/account/data/second"},
        {verb::get, "/user/find/+8613800000002"},
        {verb::get, "/user/2"},
        {verb::patch, "/user/name?name=x"},
        {verb::patch, "/user/motto?motto=x"},
        {verb::post, "/friend/apply/5"},
        {verb::post, "/friend/accept"},
        {verb::delete_, "/friend/2"},
        {verb::post, "/friend/alias"},
        {verb::post, "/notification/silent?type=1&targetId=2"},
        {verb::delete_, "/notification/silent?type=1&targetId=2"},
        {verb::post, "/message"},
        {verb::post, "/message/group"},
        {verb::post, "/message/forward"},
        {verb::delete_, "/message/revoke/1?action=0"},
        {verb::post, "/message/typing?uid=2"},
        {verb::post, "/message/read"},
        {verb::post, "/message/read/group"},
        {verb::get, "/message/lookup/p2p?id=2"},
        {verb::get, "/message/lookup/group?id=1"},
        {verb::get, "/message/lookup/offline"},
        {verb::post, "/message/receive/all"},
        {verb::post, "/message/receive/1"},
        {verb::post, "/message/receive/batch"},
        {verb::get, "/file/upload/sign?bucket=zuno-user-icon&name=1"},
        {verb::get, "/emoticon/mall/list/0"},
        {verb::get, "/emoticon/item/list/1"},
        {verb::post, "/emoticon/1"},
    };
    // One body serves all routes and holds the fields of the one-to-one, group and forward
    // requests together. A route that skipped its token check would therefore have something to
    // act on, and 李四's list would show it.
    const std::string body = R"({"uid":2,"groupId":1,"content":"x","receiver":[{"action":"0","id":2}]})";
    for (const auto& [method, target] : routes) {
        for (const std::string& token : {std::string(), std::string(64, 'f'), revoked.token}) {
            std::map<std::string, std::string> headers;
            if (!token.empty()) headers["access-token"] = token;
            auto r = httpRequest(port(), method, target, body, headers);
            EXPECT_EQ(r.status, 401u) << target << " with token '" << token.substr(0, 8) << "'";
            auto envelope = json::parse(r.body, nullptr, false);
            // The order matters: value() throws on anything but an object, so is_object() has to
            // be asked first.
            EXPECT_TRUE(envelope.is_object() && hasChinese(envelope.value("message", ""))) << target;
        }
    }
    // Nothing of the above reached 李四.
    EXPECT_EQ(offlineIds(b.token, "0"), waiting);
    expectHealthy(a.token);
}

// Each forward names 李四 first and a second receiver that decides the outcome. All receivers must
// be checked before anything is written; a server that delivered as it went along would leave a
// message with 李四 before it met the bad one.
TEST_F(BadInputTest, RefusedForwardsWriteNothing) {
    auto a = login(port(), "13800000001");
    auto b = login(port(), "13800000002");
    auto waiting = offlineIds(b.token, "0").size();
    auto history = call(port(), verb::get, "/message/lookup/p2p?id=2", a.token)["data"].size();
    for (const std::string& second : {R"({"action":"0","id":5})", R"({"action":"0","id":999999})",
                                      R"({"action":"3","id":999999})", R"({"action":"0"})"}) {
        // The second receiver is spliced in as text, so the last round ends in
        // "receiver":[{"action":"0","id":2},{"action":"0"}]} and lacks an id.
        auto body = json::parse(R"({"content":"x","extra":"{}","receiver":[{"action":"0","id":2},)" + second + "]}");
        // 5 (钱七) is a colleague, so that forward is allowed; the others are not.
        auto answer = call(port(), verb::post, "/message/forward", a.token, body);
        if (second.find("\"id\":5") != std::string::npos) {
            EXPECT_EQ(answer["code"], 200) << answer;
            continue;
        }
        EXPECT_NE(answer["code"], 200) << second;
    }
    // Only the allowed forward reached 李四, and no history was written for the others.
    EXPECT_EQ(offlineIds(b.token, "0").size(), waiting + 1);
    // Four forwards were sent and one was allowed, so both 李四's list and 张三's history grow by
    // exactly one. A refused forward that still wrote would make it two or more.
    EXPECT_EQ(call(port(), verb::get, "/message/lookup/p2p?id=2", a.token)["data"].size(), history + 1);
}

// 王五 is a friend of 张三, so a relation between them exists and cannot be the reason for a refusal;
// what has to stop him is that the message is not his.
TEST_F(BadInputTest, OtherUsersMessagesStayTheirs) {
    auto a = login(port(), "13800000001");
    auto b = login(port(), "13800000002");
    auto c = login(port(), "13800000003");
    auto sent = call(port(), verb::post, "/message", a.token, {{"uid", 2}, {"content", "只给李四"}});
    ASSERT_EQ(sent["code"], 200);
    auto id = sent["data"].get<std::int64_t>();
    auto idText = std::to_string(id);

    // 王五 can neither revoke it, acknowledge it for 李四, read it, nor send a receipt for it.
    EXPECT_NE(call(port(), verb::delete_, "/message/revoke/" + idText + "?action=0", c.token)["code"], 200);
    // The answers to these three calls are not looked at. What counts is their effect, checked
    // below: the entry is still waiting for 李四, and 张三 has no entry with action 100 or 101.
    call(port(), verb::post, "/message/receive/" + idText, c.token);
    call(port(), verb::post, "/message/receive/batch", c.token, {{"ids", {id}}});
    call(port(), verb::post, "/message/read", c.token, {{"uid", 1}, {"idList", {id}}});
    // Both of 王五's own conversations are read, with 张三 and with 李四, as the message has to be
    // absent from each.
    for (const std::string& peer : {"1", "2"}) {
        auto history = call(port(), verb::get, "/message/lookup/p2p?id=" + peer, c.token);
        for (const auto& m : history["data"]) EXPECT_NE(m["id"].get<std::int64_t>(), id);
    }
    auto waiting = offlineIds(b.token, "0");
    // Exactly one: zero would mean that 王五's calls removed the entry, two that it was queued
    // again.
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), id), 1);
    EXPECT_TRUE(offlineIds(a.token, "100").empty());
    EXPECT_TRUE(offlineIds(a.token, "101").empty());
}
