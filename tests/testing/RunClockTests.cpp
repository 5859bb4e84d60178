// The run's clock against steady_clock itself: whether its readings come from the
// processor's counter between steady_clock's (where the counter runs at one rate) or from
// steady_clock alone, each lies between steady_clock readings taken around it, and none
// is earlier than the one before.

#include "platform/testing/RunClock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(RunClock, EachReadingLiesBetweenSteadyClocksAroundItAndNoneGoesBack) {
    TestFramework::TRunClock clock;
    // Long enough for the counter's rate to be measured and used for many readings.
    const Clock::time_point end = Clock::now() + 30ms;
    // A pair of readings interrupted by the scheduler may pair the counter with the wrong
    // moment, by at most half of the pair's span (a few microseconds).
    constexpr auto Slack = 20us;
    Clock::time_point last{};
    int readings = 0;
    for (Clock::time_point before = Clock::now(); before < end; before = Clock::now()) {
        const Clock::time_point reading = clock.Now();
        const Clock::time_point after = Clock::now();
        ASSERT_GE(reading, last) << "reading " << readings;
        ASSERT_GE(reading, before - Slack) << "reading " << readings;
        ASSERT_LE(reading, after + Slack) << "reading " << readings;
        last = reading;
        ++readings;
    }
    EXPECT_GT(readings, 1000);
}

} // namespace
