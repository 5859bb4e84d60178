#!/usr/bin/env bash
# Builds the benchmarks in Release mode and prints their figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON \
      -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" >/dev/null

echo "== Scaling helpers (nanoseconds per call, heap allocations per call)"
"$build/bench/bench_scaling" --benchmark_min_time=0.3 2>/dev/null

if [ -x bench/settings/run.sh ]; then
    bash bench/settings/run.sh "$build"
fi

if [ -x bench/console/run.sh ]; then
    bash bench/console/run.sh "$build"
fi

if [ -x bench/pictures/run.sh ]; then
    bash bench/pictures/run.sh "$build"
fi

if [ -x bench/runner/run.sh ]; then
    bash bench/runner/run.sh "$build"
fi
