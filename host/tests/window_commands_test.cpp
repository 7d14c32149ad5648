/*
 * Checks the window commands at two levels. The first tests call windowOptionsFromJson and
 * resolveAppUrl directly and look at the options or URL that come back. The others send "window|…"
 * commands through a HostFixture in the name of a calling window, then compare the reply with the
 * state and log of the fake platform behind it. resolved() yields the value of a successful reply,
 * while invoke() yields the whole reply so that its error text can be read. Every such test builds
 * its own fixture, which starts with the window "main", so no windows carry over.
 */
#include <algorithm>

#include "core/window_options.hpp"
#include "test_support.hpp"

namespace lumo {
namespace {

using testing::HostFixture;

TEST(WindowOptions, DefaultsOfWindowConfigApplyToAbsentFields) {
    const auto o = windowOptionsFromJson({{"label", "zuno_screenshot"}});
    EXPECT_EQ(o.title, "");
    // An absent url leads to the same page that resolveAppUrl gives for an empty string.
    EXPECT_EQ(o.url, "lumo://app/index.html");
    EXPECT_EQ(o.width, 900);
    EXPECT_EQ(o.height, 640);
    // Minimum size and position have no default: they stay unset unless the caller gives them.
    EXPECT_FALSE(o.minWidth || o.minHeight || o.x || o.y);
    EXPECT_TRUE(o.center);
    EXPECT_TRUE(o.resizable);
    // New windows start hidden, which is why the command tests below send window|show after
    // window|create.
    EXPECT_FALSE(o.maximized || o.decorations || o.alwaysOnTop || o.fileDropEnabled || o.visible || o.skipTaskbar);
}

TEST(WindowOptions, EveryFieldCanBeOverridden) {
    // Every value here differs from its default, so the checks below cannot pass on defaults.
    const auto o = windowOptionsFromJson({{"label", "main"},
                                          {"title", "Lumo IM+"},
                                          {"url", "/?user=%7B%7D&isLogin=true"},
                                          {"width", 1100},
                                          {"height", 760},
                                          {"minWidth", 880},
                                          {"minHeight", 620},
                                          {"x", 10},
                                          {"y", 20},
                                          {"center", false},
                                          {"resizable", false},
                                          {"maximized", true},
                                          {"decorations", true},
                                          {"alwaysOnTop", true},
                                          {"fileDropEnabled", true},
                                          {"visible", true},
                                          {"skipTaskbar", true}});
    EXPECT_EQ(o.url, "lumo://app/?user=%7B%7D&isLogin=true");
    EXPECT_EQ(std::tie(o.width, o.height), std::make_tuple(1100, 760));
    EXPECT_EQ(o.minWidth, 880);
    EXPECT_EQ(o.minHeight, 620);
    EXPECT_EQ(o.x, 10);
    EXPECT_EQ(o.y, 20);
    EXPECT_FALSE(o.center || o.resizable);
    EXPECT_TRUE(o.maximized && o.decorations && o.alwaysOnTop && o.fileDropEnabled && o.visible && o.skipTaskbar);
}

TEST(WindowOptions, RefusesMissingLabelsAndMistypedFields) {
    // In order: no label, an empty label, a width of the wrong type, a width of zero, and a value
    // that is not an object. The two width cases carry a valid label, so only the width can cause
    // the refusal.
    const Json bad[] = {Json::object(),
                        {{"label", ""}},
                        {{"label", "a"}, {"width", "wide"}},
                        {{"label", "a"}, {"width", 0}},
                        Json::array()};
    for (const auto& options : bad) EXPECT_THROW(windowOptionsFromJson(options), Rejection) << options.dump();
}

TEST(AppUrl, PageUrlsResolveOnTheAppSchemeAndOthersAreRefused) {
    const std::pair<const char*, const char*> resolved[] = {
        {"", "lumo://app/index.html"},
        {"/login", "lumo://app/login"},
        {"/?user=1&token=t", "lumo://app/?user=1&token=t"},
        {"screenshot?target=main", "lumo://app/screenshot?target=main"},
        {"lumo://app/about", "lumo://app/about"},
        {"lumo://app", "lumo://app/"},
    };
    for (const auto& [in, out] : resolved) EXPECT_EQ(resolveAppUrl(in), out) << in;
    for (const char* refused : {"https://evil.example/", "//evil.example/x", "javascript:alert(1)",
                                "file:///etc/passwd", "lumo://other/x", "lumo://app.evil/x"}) {
        EXPECT_THROW(resolveAppUrl(refused), Rejection) << refused;
    }
}

TEST(WindowCommands, CreateListAndOperateOnWindows) {
    HostFixture host;
    EXPECT_EQ(host.resolved("main", "window|create",
                            {{"options",
                              {{"label", "main_login"},
                               {"title", "登录 - Lumo IM+"},
                               {"url", "/login"},
                               {"width", 400},
                               {"height", 620},
                               {"resizable", false},
                               {"alwaysOnTop", true}}}}),
              nullptr);
    EXPECT_EQ(host.fake.options("main_login").url, "lumo://app/login");
    EXPECT_TRUE(host.fake.options("main_login").alwaysOnTop);

    // A label makes the command act on that window, whichever window sends it.
    host.resolved("main", "window|show", {{"label", "main_login"}});
    host.resolved("main_login", "window|set_focus");  // no label: the caller's own window
    host.resolved("main", "window|hide");
    // The list is compared whole, order included. It shows what the commands above did: main hid
    // itself, main_login was shown and focused by its own call, and its resizable flag still comes
    // from the create options.
    EXPECT_EQ(host.resolved("main", "window|list"), (Json{{{"label", "main"},
                                                           {"visible", false},
                                                           {"minimized", false},
                                                           {"maximized", false},
                                                           {"resizable", true},
                                                           {"focused", false}},
                                                          {{"label", "main_login"},
                                                           {"visible", true},
                                                           {"minimized", false},
                                                           {"maximized", false},
                                                           {"resizable", false},
                                                           {"focused", true}}}));

    // Toggling twice, with a look at the state after each call, tells a real toggle from a command
    // that only maximizes.
    host.resolved("main_login", "window|toggle_maximize", {{"label", "main"}});
    EXPECT_EQ(host.resolved("main_login", "window|state", {{"label", "main"}})["maximized"], true);
    host.resolved("main_login", "window|toggle_maximize", {{"label", "main"}});
    EXPECT_EQ(host.resolved("main_login", "window|state", {{"label", "main"}})["maximized"], false);
    EXPECT_EQ(host.resolved("main", "window|current_monitor")["width"], 1920);
}

TEST(WindowCommands, RejectsDuplicateLabelsUnknownWindowsAndRemoteUrls) {
    HostFixture host;
    EXPECT_EQ(host.invoke("main", "window|create", {{"options", {{"label", "main"}}}})["error"],
              "窗口创建失败：窗口已存在 main");
    EXPECT_EQ(host.invoke("main", "window|show", {{"label", "ghost"}})["error"], "窗口不存在：ghost");
    // The label "w" is free here, so the refusal can only come from the URL.
    EXPECT_EQ(host.invoke("main", "window|create",
                          {{"options", {{"label", "w"}, {"url", "https://evil.example/"}}}})["error"],
              "窗口地址无效：https://evil.example/");
}

TEST(WindowCommands, ClosingMainWhileTheSignInWindowExistsReallyCloses) {
    HostFixture host;
    host.resolved("main", "window|create", {{"options", {{"label", "main_login"}, {"url", "/login"}}}});
    host.resolved("main", "window|hide", {{"label", "main"}});
    host.resolved("main", "window|close", {{"label", "main"}});
    // A count of one shows that main was removed; a window that was merely hidden would still be
    // listed.
    EXPECT_EQ(host.resolved("main_login", "window|list").size(), 1u);
    // The sign-in window is now the only one: closing it hides it and the process keeps running.
    host.resolved("main_login", "window|close");
    const Json left = host.resolved("main_login", "window|list");
    // Stops the test here if the list is empty, since left[0] is read next.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["visible"], false);
    // An empty exitCode means the host has not asked the platform to exit.
    EXPECT_FALSE(host.fake.exitCode.has_value());
}

TEST(WindowCommands, StartDragMovesTheWindowWhoseButtonIsStillHeld) {
    HostFixture host;
    host.resolved("main", "window|create", {{"options", {{"label", "main_login"}, {"url", "/login"}}}});
    host.fake.setButtonHeld("main_login", true);

    // The press is on main_login: asking for main (by label) or without a press gives no drag.
    EXPECT_EQ(host.resolved("main_login", "window|start_drag", {{"label", "main"}}), false);
    EXPECT_EQ(host.resolved("main_login", "window|start_drag"), true);
    // The reply alone does not prove a drag, so the log is checked for the window that was moved.
    EXPECT_EQ(host.fake.log.back(), "drag main_login");

    host.fake.setButtonHeld("main_login", false);
    EXPECT_EQ(host.resolved("main_login", "window|start_drag"), false);
    // Still one entry: the request made after the button was released answered false and started
    // no second drag.
    EXPECT_EQ(std::count(host.fake.log.begin(), host.fake.log.end(), "drag main_login"), 1);
    // A missing window is an error, whereas a window without a held button is an ordinary false.
    EXPECT_EQ(host.invoke("main", "window|start_drag", {{"label", "ghost"}})["error"], "窗口不存在：ghost");
}

// The asking page shows a new window once its page has loaded: shown before, WebKitGTK holds the window
// thread waiting for a first paint the page cannot make while its files wait for that thread.
TEST(WindowCommands, CreateResolvesOnceTheNewPageHasLoadedAndRejectsWhenTheWindowGoesFirst) {
    // The first pass lets the page load; the second closes the window before that. Each pass has a
    // fresh fixture, so the label is free again.
    for (const bool closedFirst : {false, true}) {
        HostFixture host;
        std::optional<Json> reply;
        const Json options = {{"label", "zuno_screenshot"}, {"url", "/screenshot"}};
        // Sent by hand with a callback, not through resolved(), because the test has to look at
        // the host between the request and its answer.
        host.fake.sendFromPage(
            "main", Json{{"nonce", host.nonce()}, {"cmd", "window|create"}, {"args", {{"options", options}}}}.dump(),
            [&](std::string r) { reply = Json::parse(r); });
        EXPECT_FALSE(reply.has_value()) << "answered before the page loaded";
        // The window already exists at this point; only the answer is being held back.
        ASSERT_EQ(host.fake.windows().back().label, "zuno_screenshot");
        if (closedFirst) host.fake.requestClose("zuno_screenshot");
        // Runs the fake until the answer arrives. The assertion also guards the dereference of
        // reply below.
        ASSERT_TRUE(host.fake.runUntil([&] { return reply.has_value(); }));
        const Json expected = closedFirst ? Json{{"ok", false}, {"error", "窗口创建失败：窗口在页面载入前关闭"}}
                                          : Json{{"ok", true}, {"value", nullptr}};
        EXPECT_EQ(*reply, expected);
    }
}

}  // namespace
}  // namespace lumo
