/*
 * Checks the rules for group names, notices, aliases and member lists. The text checks return the
 * message for the user, or nullopt when the text is fine, while distinctIds throws BadInput.
 */
#include <gtest/gtest.h>

#include "api/context.hpp"
#include "api/group_rules.hpp"

using namespace lumo::api;

TEST(GroupRules, NamesMustHoldSomethingAndAtMostThirtyCharacters) {
    struct Case {
        std::string name;
        std::optional<std::string> problem;
    } cases[] = {
        {"", "名称不能为空"},
        {" \t\r\n", "名称不能为空"},
        {"\xE3\x80\x80\xE3\x80\x80", "名称不能为空"},  // ideographic spaces
        {" 读书会 ", std::nullopt},
        {std::string(30, 'x'), std::nullopt},
        {std::string(31, 'x'), "群名称不能超过30个字"},
        {[] { std::string s; for (int i = 0; i < 30; ++i) s += "群"; return s; }(), std::nullopt},
        {"\xFF", "群名称含有无效字符"},
    };
    // The limit counts characters, not bytes: thirty copies of 群 take 90 bytes in UTF-8 and still
    // pass. The byte 0xFF cannot occur in UTF-8 at all.
    for (const auto& c : cases) EXPECT_EQ(groupNameProblem(c.name), c.problem) << c.name;
}

TEST(GroupRules, NoticesAndAliasesMayBeEmptyButNotTooLong) {
    EXPECT_EQ(groupNoticeProblem(""), std::nullopt);
    EXPECT_EQ(groupNoticeProblem(std::string(500, 'x')), std::nullopt);
    EXPECT_EQ(groupNoticeProblem(std::string(501, 'x')), "群公告不能超过500个字");
    EXPECT_EQ(groupAliasProblem(""), std::nullopt);
    EXPECT_EQ(groupAliasProblem(std::string(33, 'x')), "群昵称不能超过32个字");
}

TEST(GroupRules, IdListsKeepTheFirstOfEachIdAndLeaveOutTheCaller) {
    using Ids = std::vector<lumo::store::Id>;
    // With caller 1 the list gives 3, 2, then skips the second 3, the caller and the text "3", and
    // ends with 4.
    EXPECT_EQ(distinctIds(json::parse(R"([3, "2", 3, 1, "3", 4])"), 1), (Ids{3, 2, 4}));
    EXPECT_EQ(distinctIds(json::array(), 1), Ids{});
    // One bad element refuses the whole list, and so does anything that is not an array.
    for (const char* bad : {R"("2,3")", R"([2, "x"])", R"([2, -1])", R"([2, 1.5])", R"([null])", R"({"a": 1})", "null"})
        EXPECT_THROW(distinctIds(json::parse(bad), 1), BadInput) << bad;
}
