#include <gtest/gtest.h>

#include "api/guards.hpp"
#include "guard/backoff.hpp"
#include "guard/used_once.hpp"
#include "guard/window_counter.hpp"

using namespace lumo::guard;

TEST(WindowCounter, RefusesPastTheLimitUntilTheWindowEnds) {
    WindowCounter counter(3, 1000);
    EXPECT_EQ(counter.hit("a", 0), 0);
    // The third argument is the size of the batch: 1 + 2 fills the limit of 3. The next hit, at
    // 400, waits for the window that began at 0 to end at 1000, which is 600.
    EXPECT_EQ(counter.hit("a", 100, 2), 0);
    EXPECT_EQ(counter.hit("a", 400), 600);
    EXPECT_EQ(counter.wait("a", 500), 500);
    EXPECT_EQ(counter.hit("b", 500), 0);  // keys count apart
    EXPECT_EQ(counter.hit("a", 1000), 0);
    // A batch that does not fit counts nothing.
    EXPECT_EQ(counter.hit("a", 1100, 3), 900);
    // These two fit beside the hit at 1000 only because the refused batch of 3 was not counted.
    EXPECT_EQ(counter.hit("a", 1100, 2), 0);
}

TEST(Backoff, DoublesTheWaitAfterTheFreeFailures) {
    Backoff backoff(2, 8000);
    struct Step {
        std::int64_t at;
        std::int64_t wait;  // after this failure
    } steps[] = {{0, 0}, {10, 0}, {20, 1000}, {1020, 2000}, {3020, 4000}, {7020, 8000}, {15020, 8000}};
    // Each step after the third failure comes exactly when the previous wait ends, for example 20
    // + 1000 = 1020. The wait doubles from 1000 up to the cap of 8000 and stays there.
    for (const auto& s : steps) {
        backoff.failed("k", s.at);
        EXPECT_EQ(backoff.wait("k", s.at), s.wait) << s.at;
    }
    EXPECT_EQ(backoff.wait("other", 15020), 0);
    backoff.succeeded("k");
    EXPECT_EQ(backoff.wait("k", 15020), 0);
    // A long quiet spell starts afresh.
    for (std::int64_t t : {0, 1, 2}) backoff.failed("q", t);
    // Without the fresh start this fourth failure would have to wait 2000.
    backoff.failed("q", 100000);
    EXPECT_EQ(backoff.wait("q", 100000), 0);
}

TEST(UsedOnce, ClaimsATicketOnce) {
    UsedOnce used;
    EXPECT_TRUE(used.claim("sig", 5000, 0));
    EXPECT_FALSE(used.claim("sig", 5000, 10));
    EXPECT_TRUE(used.claim("other", 5000, 10));
}

TEST(RetryText, SecondsUpToAWholeMinuteThenWholeMinutesRoundedUp) {
    // A wait of exactly the 60-second code interval, as right after a send, is said in seconds.
    const std::pair<std::int64_t, std::string> cases[] = {
        {1, "请1秒后再试"},       {1500, "请2秒后再试"},     {59'001, "请60秒后再试"},
        {60'000, "请60秒后再试"}, {60'001, "请2分钟后再试"}, {300'000, "请5分钟后再试"},
    };
    for (const auto& [waitMs, text] : cases) EXPECT_EQ(lumo::api::retryText(waitMs), text) << waitMs;
}
