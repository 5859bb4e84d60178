#include "platform/testing/RunClock.h"
#include "platform/testing/RunClockSeam.h"

#include <atomic>
#include <fstream>
#ifdef TF_HAVE_TSC
#include <cpuid.h>
#endif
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

// The counter runs at one rate whatever the processor's state: the kernel keeps time by it
// only when it found it so and synchronised across processors; a virtual machine's kernel
// may keep time by the hypervisor's clock instead while the processor still reports an
// invariant counter (CPUID leaf 0x80000007, EDX bit 8). Either will do for spans of 50 µs
// between steady readings: a counter that jumps or goes back there is caught and
// steady_clock read instead, and readings never go back.
bool CounterIsInvariant() {
#ifdef TF_HAVE_TSC
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000007, &eax, &ebx, &ecx, &edx) != 0 && (edx & (1u << 8)) != 0;
#else
    return false;
#endif
}

bool KernelKeepsTimeByCounter() {
#ifdef TF_HAVE_TSC
    std::ifstream source("/sys/devices/system/clocksource/clocksource0/current_clocksource");
    std::string name;
    return source && std::getline(source, name) && name == "tsc";
#else
    return false;
#endif
}

std::atomic<std::chrono::steady_clock::time_point (*)()> steadyReplacement{nullptr};

// steady_clock's time, or a test's.
std::chrono::steady_clock::time_point SteadyNow() {
    const auto replacement = steadyReplacement.load(std::memory_order_relaxed);
    return replacement ? replacement() : std::chrono::steady_clock::now();
}

} // namespace

void ReplaceSteadyClock(std::chrono::steady_clock::time_point (*now)()) {
    steadyReplacement.store(now);
}

bool TRunClock::UsesCounter() {
    static const bool uses = CounterIsInvariant() || KernelKeepsTimeByCounter();
    return uses;
}

TRunClock::TRunClock()
    : counter_(UsesCounter()) {}

TRunClock::time_point TRunClock::Anchor() {
    if (!counter_) {
        return Later(SteadyNow());
    }
    const std::uint64_t before = Ticks();
    const time_point now = SteadyNow();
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
            nsPerTickFixed_ = static_cast<std::uint64_t>(rate * 4294967296.0);
            ticksPerAnchor_ =
                static_cast<std::uint64_t>(duration<double, std::nano>(AnchorSpan).count() / rate);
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
