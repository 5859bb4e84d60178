#pragma once

// The clock a run reads at each test's start and end: steady_clock's time, but between two
// readings of steady_clock at most 50 µs apart it is the processor's time-stamp counter,
// scaled by the rate measured against steady_clock since the clock's first reading. Only
// where that counter runs at one rate (the kernel keeps time by it, or the processor says
// it is invariant); elsewhere every reading is steady_clock's. A counter reading costs a
// third of a steady_clock reading (a fifth in a virtual machine whose kernel reads the
// hypervisor's clock), which is most of a trivial test's cost.

#include <chrono>
#include <cstdint>

// Where the processor's time-stamp counter can be read.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TF_HAVE_TSC 1
#endif

namespace TestFramework {

class TRunClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    TRunClock();
    // Never earlier than the reading before.
    time_point Now() {
        if (ticksPerAnchor_ != 0) {
            const std::uint64_t since = Ticks() - anchorTicks_;
            // A counter that went back (another processor, a paused machine) is a huge
            // unsigned difference: steady_clock then.
            if (since < ticksPerAnchor_) {
                // In 32.32 fixed point: an integer product, where a double would need two
                // conversions; within a span it stays below 2^64 (50 µs in ns, times 2^32).
                return Later(anchorTime_ + std::chrono::nanoseconds(static_cast<std::int64_t>(
                                               (since * nsPerTickFixed_) >> 32)));
            }
        }
        return Anchor();
    }
    // Whether this process reads the counter between steady_clock's readings.
    static bool UsesCounter();

private:
    static std::uint64_t Ticks() {
#ifdef TF_HAVE_TSC
        return __builtin_ia32_rdtsc();
#else
        return 0;
#endif
    }
    // Reads steady_clock, with the counter around it for the rate.
    time_point Anchor();
    time_point Later(time_point t) {
        last_ = t > last_ ? t : last_;
        return last_;
    }

    bool counter_ = false;
    // The first steady reading paired with the counter, and the last.
    time_point firstTime_{};
    std::uint64_t firstTicks_ = 0;
    bool havePair_ = false;
    time_point anchorTime_{};
    std::uint64_t anchorTicks_ = 0;
    // Nanoseconds per tick, times 2^32.
    std::uint64_t nsPerTickFixed_ = 0;
    // The counter's ticks in which the last steady reading serves (0: none yet).
    std::uint64_t ticksPerAnchor_ = 0;
    time_point last_{};
};

} // namespace TestFramework
