// The run's clock against steady_clock itself: whether its readings come from the
// processor's counter between steady_clock's (where the counter runs at one rate) or from
// steady_clock alone, each lies between steady_clock readings taken around it, and none
// is earlier than the one before.

#include "platform/testing/RunClock.h"
#include "platform/testing/RunClockSeam.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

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

// steady_clock is monotonic on paper; a virtual machine's, after a migration or a pause, may
// still step back. A test's time is never negative: the run clock holds its last reading
// until steady_clock passes it again, whether it reads steady_clock or the counter then.
TEST(RunClock, AStepBackOfSteadyClockIsHeldAtTheLastReading) {
    using namespace std::chrono;
    static const std::vector<int> steps = {100, 101, 99, 98, 102, 102, 103, 50, 104};
    static std::size_t next = 0;
    static Clock::time_point latest{}; // the latest steady reading handed out so far
    next = 0;
    latest = {};
    TestFramework::ReplaceSteadyClock([] {
        const Clock::time_point now{seconds(steps[std::min(next++, steps.size() - 1)])};
        latest = std::max(latest, now);
        return now;
    });
    TestFramework::TRunClock clock;
    Clock::time_point last{};
    for (int i = 0; i < 10000 && next < steps.size(); ++i) {
        const Clock::time_point reading = clock.Now();
        ASSERT_GE(reading, last) << "reading " << i;
        ASSERT_GE(reading, latest) << "reading " << i << " after " << next << " steady readings";
        last = reading;
    }
    TestFramework::ReplaceSteadyClock(nullptr);
    EXPECT_EQ(next, steps.size()) << "every step was read";
    EXPECT_EQ(last, Clock::time_point(seconds(104)));
}

// Between steady_clock's readings the clock may count the processor's ticks, but only for a
// short span: steady_clock is read again soon, so a jump of it (a machine resumed) shows in
// the readings at once, not never.
TEST(RunClock, AJumpOfSteadyClockShowsInTheReadingsSoon) {
    using namespace std::chrono;
    static Clock::duration offset{};
    offset = {};
    TestFramework::ReplaceSteadyClock([] { return Clock::now() + offset; });
    TestFramework::TRunClock clock;
    // Long enough for the counter's rate to be measured, where there is a counter.
    for (const Clock::time_point end = Clock::now() + 5ms; Clock::now() < end;) {
        clock.Now();
    }
    offset = hours(1);
    const Clock::time_point jumped = Clock::now() + offset;
    bool shown = false;
    for (const Clock::time_point end = Clock::now() + 1s; !shown && Clock::now() < end;) {
        shown = clock.Now() >= jumped;
    }
    TestFramework::ReplaceSteadyClock(nullptr);
    EXPECT_TRUE(shown) << "no reading within a second showed steady_clock's jump";
}

} // namespace
