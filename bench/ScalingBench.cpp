// How long one call of the scaling helpers takes, and that it allocates nothing.

#include "AllocationCounter.h"
#include "platform/ui/Controls.h"
#include "scaling/DpiScaling.h"

#include <benchmark/benchmark.h>

namespace {

// Allocations per call, counted over a fixed batch outside the timed loop, so the
// benchmark library's own bookkeeping does not show up in the figure.
template <class Call> double AllocationsPerCall(Call call) {
    constexpr int calls = 10000;
    const std::size_t before = bench::AllocationCount();
    for (int i = 0; i < calls; ++i) {
        call();
    }
    return static_cast<double>(bench::AllocationCount() - before) / calls;
}

void BM_ScaleValue(benchmark::State& state) {
    std::int32_t value = 480;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DpiScaling::ScaleValue(value, 96, 120));
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_call"] = AllocationsPerCall(
        [&] { benchmark::DoNotOptimize(DpiScaling::ScaleValue(value, 96, 120)); });
}
BENCHMARK(BM_ScaleValue);

// The tests' round trip on a control without a window: 120 -> 96 -> 120, two calls.
void BM_ScaleConstraintsRoundTrip(benchmark::State& state) {
    ui::TControl label(nullptr);
    label.SetBounds(0, 0, 200, 100);
    auto& c = label.Constraints();
    c.SetMaxHeight(120);
    c.SetMinHeight(0);
    c.SetMaxWidth(120);
    c.SetMinWidth(120);
    for (auto _ : state) {
        DpiScaling::ScaleConstraints(&label, 96, 120);
        DpiScaling::ScaleConstraints(&label, 120, 96);
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_call"] = AllocationsPerCall([&] {
                                            DpiScaling::ScaleConstraints(&label, 96, 120);
                                            DpiScaling::ScaleConstraints(&label, 120, 96);
                                        }) /
                                        2;
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 2),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScaleConstraintsRoundTrip);

} // namespace

BENCHMARK_MAIN();
