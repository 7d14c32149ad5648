/*
 * Checks how a handler reads its arguments and how commands are registered. Handlers name
 * arguments in snake_case while pages send camelCase keys, and Call looks up the converted form in
 * the JSON. Bad page input surfaces as a Rejection with a readable text, whereas registering a
 * name twice is a logic_error on the host's side.
 */
#include <gtest/gtest.h>

#include "core/command_table.hpp"

namespace lumo {
namespace {

TEST(CamelCase, TurnsHostNamesIntoPageKeys) {
    // An underscore is dropped and the letter after it raised, so a_b_c becomes aBC. A name
    // without underscores comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"manifest_url", "manifestUrl"}, {"file_name", "fileName"}, {"on_event", "onEvent"},          {"code", "code"},
        {"data_url", "dataUrl"},         {"a_b_c", "aBC"},          {"alreadyCamel", "alreadyCamel"},
    };
    for (const auto& [host, page] : cases) EXPECT_EQ(camelCase(host), page) << host;
}

TEST(Call, ReadsArgumentsByTheirCamelCaseKey) {
    const Call call("main", {{"fileName", "a.exe"}, {"manifestUrl", "https://x/u.json"}}, {});
    EXPECT_EQ(call.arg<std::string>("file_name"), "a.exe");
    EXPECT_EQ(call.arg<std::string>("manifest_url"), "https://x/u.json");
    // An absent optional argument gives an empty optional, where arg would throw.
    EXPECT_FALSE(call.optionalArg<int>("code").has_value());
}

TEST(Call, RejectsSnakeCaseMissingAndMistypedArguments) {
    const Call snake("main", {{"file_name", "a.exe"}}, {});
    // Caught by hand because the text matters too: it names the camelCase key, which is the one
    // the page has to send.
    try {
        snake.arg<std::string>("file_name");
        FAIL() << "a snake_case key was accepted";
    } catch (const Rejection& e) {
        EXPECT_STREQ(e.what(), "参数错误：缺少 fileName");
    }
    const Call mistyped("main", {{"code", "zero"}}, {});
    try {
        mistyped.arg<int>("code");
        FAIL() << "a text was read as a number";
    } catch (const Rejection& e) {
        EXPECT_STREQ(e.what(), "参数错误：code 类型不符");
    }
}

TEST(Call, ChannelArgumentSendsToItsId) {
    std::vector<std::pair<std::int64_t, Json>> sent;
    const Call call("main", {{"onEvent", {{"__channel", 7}}}, {"url", "x"}},
                    [&](std::int64_t id, Json m) { sent.emplace_back(id, std::move(m)); });
    // The id is taken from the __channel member of the argument, here 7, and passed to the sink
    // with the message.
    call.channel("on_event").send({{"downloaded", 10}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 7);
    EXPECT_EQ(sent[0].second["downloaded"], 10);
    // "url" is present but holds a plain string with no channel id in it, so it is rejected like a
    // mistyped argument.
    EXPECT_THROW(call.channel("url"), Rejection);
}

TEST(CommandTable, FindsRegisteredNamesOnlyAndRefusesDuplicates) {
    CommandTable table;
    table.add("get_app_version", CommandKind::Sync, [](const Call&) { return Json("3.2.0"); });
    ASSERT_NE(table.find("get_app_version"), nullptr);
    EXPECT_EQ(table.find("get_app_version")->kind, CommandKind::Sync);
    EXPECT_EQ(table.find("get-app-version"), nullptr);
    EXPECT_EQ(table.find("getAppVersion"), nullptr);
    // A different kind does not make the name free again.
    EXPECT_THROW(table.add("get_app_version", CommandKind::Async, [](const Call&) { return Json(); }),
                 std::logic_error);
}

}  // namespace
}  // namespace lumo
