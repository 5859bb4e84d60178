#!/usr/bin/env bash
# Builds the benchmarks in Release mode, runs every area's script and prints one page: each
# figure beside its anchor and its target, with the load average it was taken at. The
# areas' own lines go to build-bench/bench-details.txt (BENCH_DETAILS=1 shows them too;
# BENCH_BUILD=FOLDER builds in another folder); each area's script also runs alone
# (bench/*/run.sh BUILD_DIR). bench/README.md says what each figure compares and why
# against that anchor.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench} # another folder for a second build beside it
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON \
      -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" >/dev/null

details="$build/bench-details.txt"
export BENCH_SUMMARY="$build/bench-summary.tsv"
: >"$BENCH_SUMMARY"
: >"$details"
started=$(cut -d' ' -f1-3 /proc/loadavg)
area() {
    if [ "${BENCH_DETAILS:-0}" = 1 ]; then
        bash "$@" 2>&1 | tee -a "$details"
    else
        bash "$@" >>"$details" 2>&1
    fi || echo "(failed: $*; see $details)" | tee -a "$details"
}

"$build/bench/bench_scaling" --benchmark_min_time=0.3 >>"$details" 2>/dev/null
area bench/runner/run.sh "$build" run
area bench/runner/run.sh "$build" startup
area bench/runner/run.sh "$build" fill
area bench/runner/run.sh "$build" filter
area bench/runner/run.sh "$build" click
area bench/runner/run.sh "$build" densities
area bench/runner/run.sh "$build" fit
area bench/settings/run.sh "$build"
area bench/console/run.sh "$build"
area bench/pictures/run.sh "$build"
area bench/forms/run.sh "$build"

echo "== Benchmarks, $(date '+%Y-%m-%d %H:%M'), $(nproc) cores; load average at the start $started, at the end $(cut -d' ' -f1-3 /proc/loadavg)"
{
    printf 'figure\tvalue\tanchor\tvs target\ttarget\tverdict\tload\n'
    cat "$BENCH_SUMMARY"
} | awk -F'\t' '{ for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NR }
    END { for (r = 1; r <= n; r++) { line = ""; for (i = 1; i <= 7; i++) line = line sprintf("%-" w[i] + 2 "s", cell[r, i]); sub(/ +$/, "", line); print line } }'
echo "(wall-clock figures grow with the load: final figures need a quiet machine, load about 1;"
echo " the areas' own lines, medians and processor times are in $details)"
