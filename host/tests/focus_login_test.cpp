/*
 * Tests the retry loop that waits for the main_login window, then shows and focuses it.
 * focusLoginWindow runs on a worker while the test thread pumps the fake platform. The injected
 * sleeper stands in for real waiting: it counts rounds, records the intervals and schedules the
 * window's creation. Each round sleeps first and looks afterwards, so the number of sleeps equals
 * the number of lookups.
 */
#include "core/focus_login.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/fake/fake_platform.hpp"

namespace lumo {
namespace {

using namespace std::chrono_literals;

// Runs focusLoginWindow on its own thread while the test thread serves as the window thread.
// The sign-in window appears (hidden) just before lookup number `appearsAt` (0: never).
struct LoginLookups {
    bool found = false;
    int sleeps = 0;
    std::vector<std::chrono::milliseconds> intervals;
    platform::FakePlatform fake;

    void go(int appearsAt) {
        platform::WindowOptions main;
        main.label = "main";
        fake.createWindow(main);
        std::atomic<bool> done = false;
        const Sleeper sleep = [&](std::chrono::milliseconds interval) {
            intervals.push_back(interval);
            // The count is raised before the comparison, so it starts at 1 and an appearsAt of 0
            // never matches. With 4, the fourth sleep posts the window and the fourth lookup finds
            // it. Creation is posted because this runs on the worker, not on the window thread.
            if (++sleeps == appearsAt) {
                fake.post([this] {
                    platform::WindowOptions login;
                    login.label = "main_login";
                    fake.createWindow(login);
                });
            }
            return true;
        };
        // Declared after done and sleep, so it is joined before they are destroyed. The join also
        // means found and the counters are final when go returns.
        std::jthread worker([&](std::stop_token stop) {
            found = focusLoginWindow(fake, sleep, stop);
            done = true;
        });
        ASSERT_TRUE(fake.runUntil([&] { return done.load(); }, 10s));
    }
};

class FocusLogin : public ::testing::TestWithParam<int> {};

TEST_P(FocusLogin, ShowsAndFocusesTheSignInWindowAtTheLookupItAppears) {
    LoginLookups run;
    run.go(GetParam());
    EXPECT_TRUE(run.found);
    EXPECT_EQ(run.sleeps, GetParam());
    const auto windows = run.fake.windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_TRUE(windows[1].visible);
    EXPECT_TRUE(windows[1].focused);
    EXPECT_FALSE(windows[0].visible);
    // The order counts: the window is shown before it is focused.
    const std::vector<std::string> tail(run.fake.log.end() - 2, run.fake.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"show main_login", "focus main_login"}));
}

// The first, a middle and the last of the ten lookups.
INSTANTIATE_TEST_SUITE_P(Attempts, FocusLogin, ::testing::Values(1, 4, 10));

TEST(FocusLoginGivesUp, AfterTenMissesWithoutTouchingOtherWindows) {
    LoginLookups run;
    run.go(0);
    EXPECT_FALSE(run.found);
    EXPECT_EQ(run.sleeps, 10);
    EXPECT_TRUE(std::all_of(run.intervals.begin(), run.intervals.end(), [](auto i) { return i == 500ms; }));
    // No "show" or "focus" entry, so the main window was left as it was.
    EXPECT_EQ(run.fake.log, (std::vector<std::string>{"create main"}));
}

TEST(FocusLoginGivesUp, AppearingOnlyAfterTheTenthLookupIsMissed) {
    LoginLookups run;
    // The loop ends after ten sleeps, so the eleventh, which would create the window, never comes.
    run.go(11);
    EXPECT_FALSE(run.found);
    EXPECT_EQ(run.sleeps, 10);
}

TEST(FocusLoginGivesUp, StopsWhenTheHostStops) {
    platform::FakePlatform fake;
    int sleeps = 0;
    std::stop_source stop;
    // The sleeper returns false, as an interrupted wait would. A count of one shows that no
    // further round starts after that.
    const bool found = focusLoginWindow(
        fake,
        [&](auto) {
            ++sleeps;
            stop.request_stop();
            return false;
        },
        stop.get_token());
    EXPECT_FALSE(found);
    EXPECT_EQ(sleeps, 1);
}

}  // namespace
}  // namespace lumo
