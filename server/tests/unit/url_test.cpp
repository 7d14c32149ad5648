/*
 * Tests percent coding, query parsing and the splitting of request targets and paths. Malformed
 * escapes are the common thread: decoding or splitting gives nullopt, while a query only loses the
 * pair concerned.
 */
#include <gtest/gtest.h>

#include "http/url.hpp"

using namespace lumo::http;

TEST(Url, PercentDecoding) {
    struct Case {
        std::string in;
        bool plusIsSpace;
        std::optional<std::string> out;
    } cases[] = {
        {"%2B8613800000001", true, "+8613800000001"},
        {"+86", false, "+86"},
        {"a+b", true, "a b"},
        {"%E5%BC%A0%E4%B8%89", true, "张三"},
        {"100%", true, std::nullopt},
        {"%4", true, std::nullopt},
        {"%zz", true, std::nullopt},
    };
    // A plus sign becomes a space only when the flag asks for it. The last three inputs have no
    // digit, one digit and no hex digits after the percent sign.
    for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in, c.plusIsSpace), c.out) << c.in;
}

TEST(Url, EncodeRoundTrips) {
    std::string text = "报告 final (1).pdf;\"x\"&y=z";
    EXPECT_EQ(percentDecode(percentEncode(text), false), text);
    // The slash is encoded too, so whole paths must be encoded segment by segment.
    EXPECT_EQ(percentEncode("a b/c"), "a%20b%2Fc");
}

TEST(Url, ParsesQueries) {
    auto q = parseQuery("telephone=%2B8613800000001&password=abc&flag&bad=%zz&telephone=%2B1");
    // The later of two equal names wins.
    EXPECT_EQ(q.at("telephone"), "+1");
    EXPECT_EQ(q.at("password"), "abc");
    EXPECT_EQ(q.at("flag"), "");
    EXPECT_EQ(q.count("bad"), 0u);
}

TEST(Url, SplitsTargets) {
    auto t = splitTarget("/user/id/%2B86138?x=1#frag");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->path, "/user/id/+86138");
    // Once the query has begun, a # stays part of it.
    EXPECT_EQ(t->rawQuery, "x=1#frag");
    // A fragment before the query ends the target there (found by fuzzing: it threw).
    auto fragment = splitTarget("/'ile/zu#n?uzer");
    ASSERT_TRUE(fragment);
    EXPECT_EQ(fragment->path, "/'ile/zu");
    EXPECT_EQ(fragment->rawQuery, "");
    EXPECT_FALSE(splitTarget("no-slash"));
    EXPECT_FALSE(splitTarget("/bad%zz"));
    auto segments = splitPath("//a/b//c/");
    EXPECT_EQ(segments, (std::vector<std::string_view>{"a", "b", "c"}));
}
