#include <gtest/gtest.h>

#include "harness.hpp"

using namespace lumo::test;
using boost::beast::http::verb;

namespace {

// 张三 (1) is a friend of 李四 (2) and 王五 (3); group 1 is 张三, 李四, 王五, 赵六.
class ForwardTest : public testing::Test {
protected:
    TempDir data_;
    ServerProcess server_{{"--demo"}, data_.path()};
    unsigned short port() const { return server_.port(); }

    // The offline record with this id, or null.
    json offline(const std::string& token, std::int64_t id) {
        auto list = call(port(), verb::get, "/message/lookup/offline", token);
        for (const auto& m : list["data"])
            if (m["id"].get<std::int64_t>() == id) return m;
        return nullptr;
    }
};

}  // namespace

TEST_F(ForwardTest, AnswersOneItemPerTargetWhateverExtraHolds) {
    auto zhang = login(port(), "13800000001");
    auto li = login(port(), "13800000002");
    // The forwarded record's author id, as a number, as text, or -1 when it had none.
    for (const json& extra : {json(3), json("3"), json(-1)}) {
        json body = {{"content", "转发的消息"},
                     {"extra", extra},
                     {"format", 0},
                     {"receiver",
                      {{{"action", "3"}, {"id", 1}, {"age", 0}},
                       {{"action", "0"}, {"id", 2}, {"age", 0}},
                       {{"action", "0"}, {"id", "3"}, {"age", 0}}}}};
        auto answer = call(port(), verb::post, "/message/forward", zhang.token, body);
        ASSERT_EQ(answer["code"], 200) << extra << answer;
        const auto& data = answer["data"];
        ASSERT_TRUE(data.is_array());
        ASSERT_EQ(data.size(), 3u);
        const std::vector<std::pair<std::string, std::int64_t>> expected = {{"3", 1}, {"0", 2}, {"0", 3}};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(data[i]["action"], expected[i].first) << i;
            EXPECT_EQ(data[i]["id"].get<std::int64_t>(), expected[i].second) << i;
            EXPECT_TRUE(data[i]["mid"].is_number_integer()) << data[i];
            EXPECT_GT(data[i]["timestamp"].get<std::int64_t>(), 0) << data[i];
        }
        EXPECT_NE(data[0]["mid"], data[1]["mid"]);

        // 李四 gets both the group copy and the one-to-one copy, under the ids the answer named.
        auto group = offline(li.token, data[0]["mid"].get<std::int64_t>());
        ASSERT_TRUE(group.is_object()) << data[0];
        EXPECT_EQ(group["action"], "3");
        EXPECT_EQ(group["sender"], "1");
        EXPECT_EQ(group["content"], "转发的消息");
        EXPECT_EQ(json::parse(group["title"].get<std::string>())["name"], "张三");
        auto direct = offline(li.token, data[1]["mid"].get<std::int64_t>());
        ASSERT_TRUE(direct.is_object()) << data[1];
        EXPECT_EQ(direct["action"], "0");
        EXPECT_EQ(direct["sender"], "1");
        EXPECT_EQ(direct["receiver"], "2");
    }
}
