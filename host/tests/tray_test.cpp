/*
 * Drives the tray through an App on the fake platform: a test clicks the icon, picks a menu item
 * or invokes a page command, then compares the recorded window operations, page events and state
 * flags. Tests clear the log and deliveries after their setup, so that only the effects of the
 * action remain. Work that finishes later, such as creating a window again or drawing flash
 * frames, is awaited with runUntil, which pumps the window thread. The timing of the flash loop is
 * checked separately with scripted sleeps, so those cases need no real waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/tray/flash_loop.hpp"
#include "test_support.hpp"

namespace lumo {
namespace {

using namespace std::chrono_literals;
using platform::TrayImage;
using platform::TrayMenuItem;
using testing::HostFixture;

// Names of the host events the page of `label` received, in order.
std::vector<std::string> eventsTo(const platform::FakePlatform& fake, const std::string& label) {
    // Messages of another kind are skipped, so a test can compare the result with the exact list
    // of events it expects.
    std::vector<std::string> out;
    for (const auto& d : fake.deliveries) {
        const Json message = Json::parse(d.json);
        if (d.label == label && message["kind"] == "event") out.push_back(message["event"]);
    }
    return out;
}

// Keeps delivery order, which lets a test check a sequence of values such as off, then on.
std::vector<Json> payloadsOf(const platform::FakePlatform& fake, const std::string& label, const std::string& event) {
    std::vector<Json> out;
    for (const auto& d : fake.deliveries) {
        const Json message = Json::parse(d.json);
        if (d.label == label && message["event"] == event) out.push_back(message["payload"]);
    }
    return out;
}

TEST(Tray, IsBuiltAtSetupWithItsMenuInOrderAndBothImagesFromTheEmbeddedFiles) {
    HostFixture host;
    // The fixture has already started the app, so the tray must exist with no further call.
    ASSERT_TRUE(host.fake.tray.has_value());
    const auto& tray = *host.fake.tray;
    EXPECT_EQ(tray.id, "zuno-tray");
    EXPECT_EQ(tray.tooltip, "Lumo IM+");
    const auto& assets = host.app->context().assets;
    EXPECT_EQ(tray.normalPng, assets.read("assets/tray/tray.png").value_or("missing"));
    EXPECT_EQ(tray.markedPng, assets.read("assets/tray/tray-marked.png").value_or("missing"));
    // Without this, two absent files would both read as "missing" and satisfy the two checks
    // above.
    EXPECT_NE(tray.normalPng, tray.markedPng);
    // A PNG file starts with the byte 0x89 and the letters PNG. The escape stops before P, which
    // is not a hex digit.
    EXPECT_TRUE(tray.normalPng.starts_with("\x89PNG"));

    using Kind = TrayMenuItem::Kind;
    // Tuples bring their own comparison, so order, text, kind and check mark are tested in one
    // step. Separators have neither id nor label, and only "notifications" starts out checked.
    std::vector<std::tuple<std::string, std::string, Kind, bool>> menu;
    for (const auto& item : tray.menu) menu.emplace_back(item.id, item.label, item.kind, item.checked);
    const decltype(menu) expected{
        {"show", "显示主窗口", Kind::Item, false},
        {"hide", "隐藏到托盘", Kind::Item, false},
        {"", "", Kind::Separator, false},
        {"check-update", "检查更新", Kind::Item, false},
        {"notifications", "消息通知", Kind::Check, true},
        {"", "", Kind::Separator, false},
        {"about", "关于Lumo IM+", Kind::Item, false},
        {"quit", "退出", Kind::Item, false},
    };
    EXPECT_EQ(menu, expected);
}

// ops is the complete window log in order, and events is what each page must receive. The flash
// flag is on before the action, so flashingAfter tells whether the action cleared it.
struct MenuCase {
    const char* name;
    std::string item;  // empty: a left click on the icon
    std::vector<std::string> ops;
    std::vector<std::string> events;
    bool flashingAfter;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class TrayMenu : public ::testing::TestWithParam<MenuCase> {};

// "main" (hidden, minimised) and the screenshot window exist while the icon flashes.
TEST_P(TrayMenu, DoesItsWindowOperationsThenSendsItsEvent) {
    const MenuCase& c = GetParam();
    HostFixture host;
    host.fake.minimize("main");
    host.resolved("main", "window|create", {{"options", {{"label", "zuno_screenshot"}, {"visible", true}}}});
    host.resolved("main", "set_tray_flash", {{"flashing", true}});
    // Creating the screenshot window and setting the flag are setup, and must not count among the
    // operations compared below.
    host.fake.log.clear();
    host.fake.deliveries.clear();

    if (c.item.empty()) {
        host.fake.clickTray();
    } else {
        host.fake.chooseTrayItem(c.item);
    }

    EXPECT_EQ(host.fake.log, c.ops);
    EXPECT_EQ(eventsTo(host.fake, "main"), c.events);
    EXPECT_EQ(eventsTo(host.fake, "zuno_screenshot"), c.events);  // host events go to every page
    EXPECT_EQ(host.app->states().trayFlash.flashing.load(), c.flashingAfter);
    // No row of the table may end the program; "quit" has its own test.
    EXPECT_FALSE(host.fake.exitCode.has_value());
}

// The order is part of the expectation: the window is shown and restored before it takes the
// focus.
const std::vector<std::string> kShowMain{"show main", "unminimize main", "focus main"};

// The four rows that bring up the main window share the same operations and stop the flashing, but
// "check-update" and "about" send their own event instead of "win-show". Hiding leaves the icon
// flashing, and an unknown id does nothing at all.
INSTANTIATE_TEST_SUITE_P(Items, TrayMenu,
                         ::testing::Values(MenuCase{"LeftClick", "", kShowMain, {"win-show"}, false},
                                           MenuCase{"Show", "show", kShowMain, {"win-show"}, false},
                                           MenuCase{"Hide", "hide", {"hide main"}, {"win-hide"}, true},
                                           MenuCase{
                                               "CheckUpdate", "check-update", kShowMain, {"tray-check-update"}, false},
                                           MenuCase{"About", "about", kShowMain, {"tray-about"}, false},
                                           MenuCase{"UnknownId", "bogus", {}, {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// "main_login" counts as a main window besides "main". Each window gets its three operations
// before the next one is touched.
TEST(TrayMenu, ShowBringsBackEveryMainWindow) {
    HostFixture host;
    host.resolved("main", "window|create", {{"options", {{"label", "main_login"}}}});
    host.fake.log.clear();
    host.fake.chooseTrayItem("show");
    EXPECT_EQ(host.fake.log, (std::vector<std::string>{"show main", "unminimize main", "focus main", "show main_login",
                                                       "unminimize main_login", "focus main_login"}));
}

// The setting starts on, so the first choice turns it off. Check mark, stored flag and event
// payload must agree after each choice, and only turning it on shows a notice.
TEST(TrayMenu, NotificationsToggleOffThenOnAndOnlyTheSecondRaisesANotification) {
    HostFixture host;
    host.fake.chooseTrayItem("notifications");
    EXPECT_FALSE(host.fake.trayItemChecked("notifications"));
    EXPECT_FALSE(host.app->states().trayNotification.enabled.load());
    EXPECT_TRUE(host.fake.notifications.empty());

    host.fake.chooseTrayItem("notifications");
    EXPECT_TRUE(host.fake.trayItemChecked("notifications"));
    EXPECT_TRUE(host.app->states().trayNotification.enabled.load());
    EXPECT_EQ(payloadsOf(host.fake, "main", "notification-setting"), (std::vector<Json>{false, true}));
    EXPECT_EQ(host.fake.notifications,
              (std::vector<std::pair<std::string, std::string>>{{"Lumo IM+", "桌面消息通知已开启"}}));
}

// The setting must not depend on the notice: with notifications unavailable, the page still gets
// false and then true, and the item ends up checked.
TEST(TrayMenu, NotificationsTurnOnEvenWhenTheDesktopCannotShowTheNotice) {
    HostFixture host;
    host.fake.notificationsOn = false;
    host.fake.chooseTrayItem("notifications");
    host.fake.chooseTrayItem("notifications");
    EXPECT_EQ(payloadsOf(host.fake, "main", "notification-setting"), (std::vector<Json>{false, true}));
    EXPECT_TRUE(host.fake.trayItemChecked("notifications"));
}

// The exit code is checked right after the choice without pumping the window thread, so the exit
// may not wait for the download. The page gets no event either.
TEST(TrayMenu, QuitExitsWithZeroAtOnceWhileADownloadRuns) {
    HostFixture host;
    host.app->states().updateDownload.running = true;
    host.fake.chooseTrayItem("quit");
    EXPECT_EQ(host.fake.exitCode, 0);
    EXPECT_TRUE(eventsTo(host.fake, "main").empty());
}

// Leaves no main window: the screenshot window (with a browser view and another view) stays.
void closeEveryMainWindow(HostFixture& host) {
    // Another window has to exist first, because closing the only window just hides or minimises
    // it, as the HideWithoutTray cases show.
    host.resolved("main", "window|create", {{"options", {{"label", "zuno_screenshot"}}}});
    host.fake.addChildView({"browser_page_1", "zuno_screenshot"});
    host.fake.addChildView({"capture_view", "zuno_screenshot"});
    // Sent from the page that stays, since "main" is the window going away.
    host.resolved("zuno_screenshot", "window|close", {{"label", "main"}});
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(host.fake.windows().size(), 1u);
    host.fake.log.clear();
    host.fake.deliveries.clear();
}

// The flash flag must be off as soon as the choice returns, while the window may be created later,
// hence the wait for three log entries. Unlike an existing window, the new one is created, shown
// and focused without being unminimised.
TEST(TrayReopen, WithNoMainWindowLeftClosesBrowserViewsAndCreatesMainAgain) {
    HostFixture host;
    closeEveryMainWindow(host);
    host.app->states().trayFlash.flashing = true;

    host.fake.chooseTrayItem("show");
    EXPECT_FALSE(host.app->states().trayFlash.flashing.load());
    ASSERT_TRUE(host.fake.runUntil([&] { return host.fake.log.size() >= 3; }, 10s))
        << ::testing::PrintToString(host.fake.log);

    EXPECT_EQ(host.fake.log, (std::vector<std::string>{"create main", "show main", "focus main"}));
    // Both views sit on the screenshot window, but only the browser page is closed; "capture_view"
    // has to survive.
    EXPECT_EQ(host.fake.closedChildViews, (std::vector<std::string>{"browser_page_1"}));
    const auto& o = host.fake.options("main");
    EXPECT_EQ(o.url, "lumo://app/index.html");
    EXPECT_EQ(o.title, "Lumo IM+");
    EXPECT_EQ(std::tie(o.width, o.height), std::make_tuple(1080, 760));
    EXPECT_EQ(o.minWidth, 880);
    EXPECT_EQ(o.minHeight, 620);
    // The event reaches the page that stayed open, although the choice also had to create a
    // window.
    EXPECT_EQ(eventsTo(host.fake, "zuno_screenshot"), (std::vector<std::string>{"win-show"}));
}

// Swaps std::cerr for a string while alive.
struct CapturedStderr {
    // Must be declared before old, whose initialiser already hands this buffer to std::cerr and
    // keeps the previous one for the destructor.
    std::ostringstream text;
    std::streambuf* old = std::cerr.rdbuf(text.rdbuf());
    ~CapturedStderr() { std::cerr.rdbuf(old); }
};

// The window thread is not pumped between the clicks, so the second comes before the test has
// waited for the first to finish. It must fail with the message that the window exists, not create
// a second "main".
TEST(TrayReopen, TwoQuickClicksCreateOneMainAndReportTheSecondOnStderr) {
    HostFixture host;
    closeEveryMainWindow(host);
    CapturedStderr err;
    host.fake.clickTray();
    host.fake.clickTray();
    // The newline closes the report, so waiting for it avoids comparing half a line.
    ASSERT_TRUE(host.fake.runUntil([&] { return err.text.str().find('\n') != std::string::npos; }, 10s));
    EXPECT_EQ(err.text.str(), "[tray] 重新打开主窗口失败: 窗口已存在：main\n");
    EXPECT_EQ(std::count(host.fake.log.begin(), host.fake.log.end(), "create main"), 1);
}

// The flash loop with a scripted clock: before sleep number i the flag becomes flags[i]; the
// host stops at the end of the script.
struct FlashCase {
    const char* name;
    bool initially;
    // Holds one entry for each sleep after which the loop goes on. The last sleep is recorded too,
    // so sleeps is one longer: two flags give three sleeps.
    std::vector<bool> flags;
    std::vector<TrayImage> frames;
    std::vector<std::chrono::milliseconds> sleeps;
};

void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.name; }

class TrayFlash : public ::testing::TestWithParam<FlashCase> {};

// The flag changes only inside the sleep callback, so each change falls at a known point between
// two frames and the outcome does not depend on real time.
TEST_P(TrayFlash, Frames) {
    const FlashCase& c = GetParam();
    std::atomic<bool> flag = c.initially;
    std::vector<TrayImage> frames;
    std::vector<std::chrono::milliseconds> sleeps;
    std::size_t step = 0;
    trayFlashLoop(
        flag, [&](TrayImage image) { frames.push_back(image); },
        [&](std::chrono::milliseconds d) {
            // Recorded before the end check, so the sleep that stops the loop is part of the
            // expected list.
            sleeps.push_back(d);
            if (step == c.flags.size()) return false;
            flag = c.flags[step++];
            return true;
        });
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(sleeps, c.sleeps);
}

constexpr auto M = TrayImage::Marked;
constexpr auto N = TrayImage::Normal;

// An idle check sleeps 300 ms and a frame 450 ms. In StopOnAMarkedFrameRestoresNormal the loop
// draws M, N and M with 450 ms after each; the third sleep clears the flag, so it draws N, sleeps
// 300 ms and ends. If the flag falls during a normal frame, no frame is added, because the icon is
// already right.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TrayFlash,
    ::testing::Values(
        FlashCase{"IdleOnlyChecksTheFlag", false, {false, false}, {}, {300ms, 300ms, 300ms}},
        FlashCase{"StopWithinTheFirstFrameShowsOneMarkedFrameAndEndsNormal", true, {false}, {M, N}, {450ms, 300ms}},
        FlashCase{"StopOnTheNormalFrameDrawsNothingMore", true, {true, false}, {M, N}, {450ms, 450ms, 300ms}},
        FlashCase{
            "StopOnAMarkedFrameRestoresNormal", true, {true, true, false}, {M, N, M, N}, {450ms, 450ms, 450ms, 300ms}},
        FlashCase{"ARestartBeginsWithTheMarkedImage",
                  true,
                  {false, true, false},
                  {M, N, M, N},
                  {450ms, 300ms, 450ms, 300ms}}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the app's own flash loop runs in real time, so the test waits for frames instead of
// scripting them.
TEST(TrayFlashThread, DrawsOnTheTrayUntilAFocusedWindowStopsItAndLeavesTheNormalImage) {
    HostFixture host;
    host.resolved("main", "set_tray_flash", {{"flashing", true}});
    ASSERT_TRUE(host.fake.runUntil([&] { return host.fake.trayFrames.size() >= 2; }, 10s));
    EXPECT_EQ(host.fake.trayFrames[0], TrayImage::Marked);
    EXPECT_EQ(host.fake.trayFrames[1], TrayImage::Normal);

    // Focus on a window is what must end the flashing; no command clears the flag here.
    host.fake.emit({platform::WindowEventKind::FocusGained, "main"});
    // Flashing draws a frame every 450 ms: a second without a new frame means it stopped, and the
    // icon must then show the normal image.
    std::size_t drawn = 0;
    auto changed = std::chrono::steady_clock::now();
    const bool settled = host.fake.runUntil(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            // drawn starts at 0 while at least two frames exist, so the first poll restarts the
            // clock and the quiet second is counted from there.
            if (host.fake.trayFrames.size() != drawn) {
                drawn = host.fake.trayFrames.size();
                changed = now;
            }
            // One second is longer than two frames of 450 ms, so a loop that still flashes cannot
            // stay quiet that long.
            return now - changed > 1s;
        },
        20s);
    ASSERT_TRUE(settled) << "the icon kept flashing";
    EXPECT_EQ(host.fake.trayFrames.back(), TrayImage::Normal);
}

// Success answers with JSON null. A missing argument and one of the wrong type give different
// messages, and neither may change the flag, which is still false at the end.
TEST(TrayCommands, SetTrayFlashStoresTheFlagAndRejectsBadArguments) {
    HostFixture host;
    EXPECT_EQ(host.resolved("main", "set_tray_flash", {{"flashing", true}}), nullptr);
    EXPECT_TRUE(host.app->states().trayFlash.flashing.load());
    EXPECT_EQ(host.resolved("main", "set_tray_flash", {{"flashing", false}}), nullptr);
    EXPECT_FALSE(host.app->states().trayFlash.flashing.load());
    EXPECT_EQ(host.invoke("main", "set_tray_flash")["error"], "参数错误：缺少 flashing");
    EXPECT_EQ(host.invoke("main", "set_tray_flash", {{"flashing", "yes"}})["error"], "参数错误：flashing 类型不符");
    EXPECT_FALSE(host.app->states().trayFlash.flashing.load());
}

// Zero is passed on like any other count, and the text "7" is refused, not converted to a number.
TEST(TrayCommands, BadgeCountReachesThePlatform) {
    HostFixture host;
    EXPECT_EQ(host.resolved("main", "window|set_badge_count", {{"count", 7}}), nullptr);
    host.resolved("main", "window|set_badge_count", {{"count", 0}});
    EXPECT_EQ(host.fake.badgeCounts, (std::vector<int>{7, 0}));
    EXPECT_EQ(host.invoke("main", "window|set_badge_count", {{"count", "7"}})["error"], "参数错误：count 类型不符");
}

// expected is the one operation that "main" must get; the test also makes sure that its
// counterpart is absent.
struct HideCase {
    const char* name;
    bool trayShown;
    bool mainVisible;
    bool otherVisible;  // a visible sign-in window exists besides "main"
    std::string expected;
};

void PrintTo(const HideCase& c, std::ostream* os) { *os << c.name; }

class HideWithoutTray : public ::testing::TestWithParam<HideCase> {};

// Hiding the last visible main window while no tray shows the icon would leave the user nothing to
// bring it back with: it is minimised instead, by the close button as by window|hide.
TEST_P(HideWithoutTray, HideAndCloseOfTheLastMainWindow) {
    const HideCase& c = GetParam();
    // Each command gets a fresh host, so the first one cannot leave "main" hidden or minimised for
    // the second.
    for (const char* how : {"window|hide", "window|close"}) {
        HostFixture host;
        // Set after the app has started, so the outcome rests on whether the tray is shown at the
        // time of hiding.
        host.fake.trayHostPresent = c.trayShown;
        if (c.mainVisible) host.fake.show("main");
        if (c.otherVisible) {
            host.resolved("main", "window|create", {{"options", {{"label", "zuno_screenshot"}, {"visible", true}}}});
        }
        host.fake.log.clear();
        host.resolved("main", how);
        if (std::string(how) == "window|close" && c.otherVisible) continue;  // with another window it really closes
        const auto did = [&](const std::string& op) {
            return std::find(host.fake.log.begin(), host.fake.log.end(), op) != host.fake.log.end();
        };
        // If "hide main" is expected, "minimize main" must not appear, and the other way round;
        // doing both would fail.
        const std::string other = c.expected == "hide main" ? "minimize main" : "hide main";
        EXPECT_TRUE(did(c.expected) && !did(other)) << how << ": " << ::testing::PrintToString(host.fake.log);
        // Neither hiding nor minimising may destroy the window, so the count stays as it was.
        ASSERT_EQ(host.fake.windows().size(), c.otherVisible ? 2u : 1u);
    }
}

// Minimising needs all three conditions: no tray shown, "main" visible and no other visible
// window. Each of the other rows breaks one of them and expects plain hiding.
INSTANTIATE_TEST_SUITE_P(Cases, HideWithoutTray,
                         ::testing::Values(HideCase{"TrayShownHides", true, true, false, "hide main"},
                                           HideCase{"NoTrayMinimises", false, true, false, "minimize main"},
                                           HideCase{"NoTrayButAnotherVisibleWindowHides", false, true, true,
                                                    "hide main"},
                                           // Minimising a window never shown would map it iconified later.
                                           HideCase{"NoTrayNeverShownStaysHidden", false, false, false, "hide main"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo
