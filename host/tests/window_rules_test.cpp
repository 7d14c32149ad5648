/*
 * Runs applyWindowRules on a fake platform once per table row and checks what happened to the
 * window, its browser views and the tray's flash state. A row lists the existing windows, one
 * event and the expected outcome. Apply creates those windows and a fixed set of views, applies
 * the event, then compares the returned action, the log and the closed views. Platform and flash
 * state are made anew for each row, so rows do not affect each other.
 */
#include "core/window_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fake/fake_platform.hpp"

namespace lumo {
namespace {

using platform::CloseAction;
using platform::WindowEventKind;

// windows holds the labels that exist when the event arrives; label names the window the event is
// about, which need not be among them.
struct Case {
    const char* name;
    std::vector<std::string> windows;
    WindowEventKind kind;
    std::string label;
    CloseAction action;
    bool hidden;                              // the window was hidden instead of closed
    std::vector<std::string> closedChildren;  // in order
};

// Test names show the case name instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WindowRules : public ::testing::TestWithParam<Case> {};

TEST_P(WindowRules, Apply) {
    const Case& c = GetParam();
    platform::FakePlatform fake;
    for (const auto& label : c.windows) {
        platform::WindowOptions o;
        o.label = label;
        fake.createWindow(o);
    }
    // Browser views inside main and inside the screenshot window, plus a view that carries its parent's label.
    fake.addChildView({"browser_page_1", "main"});
    fake.addChildView({"browser_page_2", "main"});
    fake.addChildView({"browser_page_3", "zuno_screenshot"});
    // No expected list names this view, so closing the views of main has to leave it out.
    fake.addChildView({"main", "main"});
    TrayFlashState flash;
    // Starting from true makes it visible whether an event cleared the flag or left it alone.
    flash.flashing = true;

    const auto action = applyWindowRules(fake, flash, {c.kind, c.label});

    EXPECT_EQ(action, c.action);
    // An exact count also catches a hide that was not expected or was made twice.
    EXPECT_EQ(std::count(fake.log.begin(), fake.log.end(), "hide " + c.label), c.hidden ? 1 : 0);
    EXPECT_EQ(fake.closedChildViews, c.closedChildren);
    EXPECT_EQ(flash.flashing.load(), c.kind != WindowEventKind::FocusGained);
}

// The lists are compared element by element, so this order is part of the expectation.
const std::vector<std::string> kMainChildren{"browser_page_1", "browser_page_2"};

// A close turns into a hide when the window is the last one and is main or main_login. main alone
// gives Cancel and one "hide main" entry; with zuno_screenshot beside it the close proceeds and
// browser_page_1 and browser_page_2 are closed. zuno_screenshot alone closes as well. In the
// Destroyed row main is already absent from the windows, yet its views still have to be closed.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowRules,
    ::testing::Values(
        Case{"OnlyMainWindowHidesInstead",
             {"main"},
             WindowEventKind::CloseRequested,
             "main",
             CloseAction::Cancel,
             true,
             {}},
        Case{"OnlySignInWindowHidesInstead",
             {"main_login"},
             WindowEventKind::CloseRequested,
             "main_login",
             CloseAction::Cancel,
             true,
             {}},
        Case{"MainWithAnotherWindowCloses",
             {"main", "zuno_screenshot"},
             WindowEventKind::CloseRequested,
             "main",
             CloseAction::Proceed,
             false,
             kMainChildren},
        Case{"MainWhileSignInExistsCloses",
             {"main", "main_login"},
             WindowEventKind::CloseRequested,
             "main",
             CloseAction::Proceed,
             false,
             kMainChildren},
        Case{"OtherWindowAloneStillCloses",
             {"zuno_screenshot"},
             WindowEventKind::CloseRequested,
             "zuno_screenshot",
             CloseAction::Proceed,
             false,
             {"browser_page_3"}},
        Case{"DestroyedClosesItsViews",
             {"main_login"},
             WindowEventKind::Destroyed,
             "main",
             CloseAction::Proceed,
             false,
             kMainChildren},
        Case{"FocusStopsFlashing", {"main"}, WindowEventKind::FocusGained, "main", CloseAction::Proceed, false, {}},
        Case{"FocusLostChangesNothing", {"main"}, WindowEventKind::FocusLost, "main", CloseAction::Proceed, false, {}},
        Case{"HiddenChangesNothing", {"main"}, WindowEventKind::Hidden, "main", CloseAction::Proceed, false, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace lumo
