/*
 * Runs startHost with replaceable steps and checks its two outcomes. On success the context made
 * on a second thread reaches buildAndRun on the way to the exit code, and the error stream stays
 * empty. When thread creation, context creation or building fails, the result is 101 with one line
 * naming the step.
 */
#include "core/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <sstream>
#include <thread>

namespace lumo {
namespace {

Context realContext() { return createContext(embeddedAssets()); }

TEST(Startup, ContextIsCreatedOnASeparateThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    std::thread::id on;
    StartupSteps steps;
    steps.createContext = [&] {
        // pthread_getattr_np reads the attributes of the running thread itself, so the size is
        // what the thread got, not what was requested.
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        on = std::this_thread::get_id();
        return realContext();
    };
    // 7 differs from the 1 for a wrong context and from the failure code 101, so seeing it proves
    // both the hand-over and the returned value.
    steps.buildAndRun = [](Context context) { return context.mainWindow.label == "main" ? 7 : 1; };
    std::ostringstream err;
    EXPECT_EQ(startHost(steps, err), 7);
    EXPECT_GE(stack, 8u * 1024 * 1024);
    EXPECT_NE(on, std::this_thread::get_id());
    EXPECT_EQ(err.str(), "");
}

struct FailureCase {
    const char* name;
    bool threadFails;
    bool contextFails;
    bool buildFails;
    const char* message;
};

// Test names show the case name instead of its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class StartupFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartupFailure, StopsWithCode101AndNamesTheStep) {
    const auto& c = GetParam();
    bool built = false;
    StartupSteps steps;
    steps.createContext = [&]() -> Context {
        if (c.contextFails) throw std::runtime_error("the embedded UI build has no index.html");
        return realContext();
    };
    steps.buildAndRun = [&](Context) -> int {
        built = true;
        if (c.buildFails) throw BuildError("cannot open the display");
        return 0;
    };
    // No system grants a stack this large, so the thread cannot be created.
    if (c.threadFails) steps.contextStackSize = std::size_t{1} << 62;
    std::ostringstream err;
    EXPECT_EQ(startHost(steps, err), 101);
    EXPECT_EQ(err.str(), c.message);
    // The first two failures must keep buildAndRun from being called; only the build case gets
    // there, and then throws.
    EXPECT_EQ(built, c.buildFails);
}

// The thread case asks for 2^62 bytes yet expects "8MiB", so the message does not follow
// contextStackSize.
INSTANTIATE_TEST_SUITE_P(
    Steps, StartupFailure,
    ::testing::Values(
        FailureCase{"Thread", true, false, false, "unable to create thread with 8MiB stack\n"},
        FailureCase{"Context", false, true, false,
                    "error while creating the application context: the embedded UI build has no index.html\n"},
        FailureCase{"Build", false, false, true, "error while building the application: cannot open the display\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace lumo
