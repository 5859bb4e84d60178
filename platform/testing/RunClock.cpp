#include "platform/testing/RunClock.h"

#include <fstream>
#include <string>

namespace TestFramework {

namespace {

using std::chrono::duration;
using std::chrono::nanoseconds;

// How long a steady reading serves: the rate's error grows with the span it is used over.
constexpr nanoseconds AnchorSpan{50'000};
// The rate is taken once steady_clock and the counter have gone on together this long.
constexpr nanoseconds Baseline{1'000'000};
// A pair whose counter readings lie further apart than this was interrupted: not a pair.
constexpr std::uint64_t PairTicks = 10'000;

// The kernel keeps time by the time-stamp counter only when it found it invariant and
// synchronised across processors.
bool KernelKeepsTimeByCounter() {
#ifdef TF_HAVE_TSC
    std::ifstream source("/sys/devices/system/clocksource/clocksource0/current_clocksource");
    std::string name;
    return source && std::getline(source, name) && name == "tsc";
#else
    return false;
#endif
}

} // namespace

bool TRunClock::UsesCounter() {
    static const bool uses = KernelKeepsTimeByCounter();
    return uses;
}

TRunClock::TRunClock()
    : counter_(UsesCounter()) {}

TRunClock::time_point TRunClock::Anchor() {
    if (!counter_) {
        return Later(std::chrono::steady_clock::now());
    }
    const std::uint64_t before = Ticks();
    const time_point now = std::chrono::steady_clock::now();
    const std::uint64_t after = Ticks();
    if (after - before >= PairTicks) {
        ticksPerAnchor_ = 0; // interrupted: the next reading is steady_clock's again
        return Later(now);
    }
    const std::uint64_t ticks = before + (after - before) / 2;
    if (!havePair_) {
        havePair_ = true;
        firstTime_ = now;
        firstTicks_ = ticks;
    } else if (now - firstTime_ >= Baseline && ticks > firstTicks_) {
        const double ns = duration<double, std::nano>(now - firstTime_).count();
        const double rate = ns / static_cast<double>(ticks - firstTicks_);
        // From 100 MHz to 100 GHz, or the counter is not what it seems.
        if (rate >= 0.01 && rate <= 10) {
            nsPerTick_ = rate;
            ticksPerAnchor_ = static_cast<std::uint64_t>(
                duration<double, std::nano>(AnchorSpan).count() / nsPerTick_);
        } else {
            counter_ = false;
            ticksPerAnchor_ = 0;
        }
    }
    anchorTime_ = now;
    anchorTicks_ = ticks;
    return Later(now);
}

} // namespace TestFramework
