/*
 * Starts a demo server for each test and checks over HTTP that a send carrying a client id in
 * `uuid` takes effect once. The delivery tests log in as 张三 and 李四, post as the first and judge
 * the result from both ends: a repeat must get the `data` of the first answer, and the second's
 * offline list must gain no extra copy. Copies are found by content alone, so each message under
 * test needs a text of its own.
 */
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

// 张三 (1) is a friend of 李四 (2); group 1 is 张三, 李四, 王五, 赵六.
class IdempotentSendTest : public testing::Test {
protected:
    // Declared before server_ so that it is built first and destroyed last: the server object is
    // gone before its data directory is.
    TempDir data_;
    ServerProcess server_{{"--demo"}, data_.path()};
    unsigned short port() const { return server_.port(); }

    // How many records of 李四's offline list carry this content.
    int offlineCopies(const std::string& token, const std::string& content) {
        auto list = call(port(), verb::get, "/message/lookup/offline", token);
        int copies = 0;
        for (const auto& m : list["data"])
            if (m["content"] == content) ++copies;
        return copies;
    }
};

struct SendCase {
    const char* path;
    json body;  // without content and uuid
    int copiesForLi;
    bool timestampIsTheMessages;  // a forward's envelope time is the answer's, its items carry theirs
};

// The forward names group 1 (action "3") and 李四 himself (action "0"). He gets one record as a
// member and one directly, so 2 copies after the repeat and 4 once the second uuid is sent.
const SendCase kCases[] = {
    {"/message", {{"uid", 2}, {"format", 0}, {"title", "{}"}}, 1, true},
    {"/message/group", {{"groupId", 1}, {"format", 0}, {"title", "{}"}}, 1, true},
    {"/message/forward",
     {{"extra", 3},
      {"format", 0},
      {"receiver", {{{"action", "3"}, {"id", 1}, {"age", 0}}, {{"action", "0"}, {"id", 2}, {"age", 0}}}}},
     2,
     false},
};

}  // namespace

TEST_F(IdempotentSendTest, ARepeatedSendAnswersTheFirstResultAndDeliversNothingNew) {
    auto zhang = login(port(), "13800000001");
    auto li = login(port(), "13800000002");
    int n = 0;
    for (const auto& c : kCases) {
        auto content = std::string("一次就够 ") + std::to_string(++n);
        auto body = c.body;
        body["content"] = content;
        body["uuid"] = "u" + std::to_string(n) + "aZ09";
        auto first = call(port(), verb::post, c.path, zhang.token, body);
        ASSERT_EQ(first["code"], 200) << c.path << first;
        auto repeat = call(port(), verb::post, c.path, zhang.token, body);
        ASSERT_EQ(repeat["code"], 200) << c.path << repeat;
        EXPECT_EQ(repeat["data"], first["data"]) << c.path;
        if (c.timestampIsTheMessages) EXPECT_EQ(repeat["timestamp"], first["timestamp"]) << c.path;
        EXPECT_EQ(offlineCopies(li.token, content), c.copiesForLi) << c.path;

        // Another client id is another message.
        body["uuid"] = "v" + std::to_string(n);
        auto other = call(port(), verb::post, c.path, zhang.token, body);
        ASSERT_EQ(other["code"], 200) << c.path << other;
        EXPECT_NE(other["data"], first["data"]) << c.path;
        EXPECT_EQ(offlineCopies(li.token, content), 2 * c.copiesForLi) << c.path;
    }
}

TEST_F(IdempotentSendTest, ConcurrentRepeatsStoreOneMessage) {
    auto zhang = login(port(), "13800000001");
    auto li = login(port(), "13800000002");
    json body = {{"uid", 2}, {"format", 0}, {"title", "{}"}, {"content", "同时重发"}, {"uuid", "same-record"}};
    // The tasks hold zhang and body by reference. Futures from std::async wait in their
    // destructors, and answers is destroyed before both, so even an early return from a failed
    // ASSERT leaves no task with dangling references.
    std::vector<std::future<json>> answers;
    for (int i = 0; i < 4; ++i)
        answers.push_back(
            std::async(std::launch::async, [&] { return call(port(), verb::post, "/message", zhang.token, body); }));
    // Equal answers collapse in the set: four times the same id leaves size 1, while a second
    // stored message would make it 2.
    std::set<std::string> ids;
    for (auto& a : answers) {
        auto answer = a.get();
        ASSERT_EQ(answer["code"], 200) << answer;
        ids.insert(answer["data"].dump());
    }
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(offlineCopies(li.token, "同时重发"), 1);
}

TEST_F(IdempotentSendTest, AnOversizedClientIdIsRefused) {
    auto zhang = login(port(), "13800000001");
    // 65 characters are refused; the longest id used above, "same-record", has 11 and passes.
    json body = {{"uid", 2}, {"format", 0}, {"title", "{}"}, {"content", "x"}, {"uuid", std::string(65, 'a')}};
    auto answer = call(port(), verb::post, "/message", zhang.token, body);
    EXPECT_NE(answer["code"], 200) << answer;
}
