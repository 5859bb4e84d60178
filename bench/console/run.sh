#!/usr/bin/env bash
# The console runner against GoogleTest, each a whole process running 100,000 trivial
# passing tests with brief output: the two commands alternate, and each figure is the
# median over the pairs of (console runner / GoogleTest).
# Usage: bench/console/run.sh BUILD_DIR [PAIRS]   (a build with -DBUILD_BENCHMARKS=ON)
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR [PAIRS]}
pairs=${2:-11}
cd "$(dirname "$0")/../.."
cmake --build "$build" --target bench_console_trivial bench_gtest_trivial TestProgramConsole >/dev/null

tests=100000
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
source bench/lib.sh

# measure COMMAND...: prints "seconds peak-kB" for one whole run (output discarded).
measure() {
    local start end
    start=$EPOCHREALTIME # bash's own clock: no process started to read it
    /usr/bin/time -f "%M" -o "$tmp" "$@" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(tail -n 1 "$tmp")"
}

echo "== Console runner vs GoogleTest: $tests trivial tests, whole process, $pairs pairs"
results=()
for _ in $(seq "$pairs"); do
    read -r console_s console_kb < <(measure "$build/bench/console/bench_console_trivial" $tests --brief)
    read -r gtest_s gtest_kb < <(GTEST_BRIEF=1 measure "$build/bench/runner/bench_gtest_trivial" $tests)
    results+=("$console_s $console_kb $gtest_s $gtest_kb")
done
column() { printf '%s\n' "${results[@]}" | awk -v c="$1" '{ print $c }' | median; }
ratio_of() { printf '%s\n' "${results[@]}" | awk -v a="$1" -v b="$2" '{ printf "%.4f\n", $a / $b }' | median; }
echo "console runner:  $(column 1) s, peak RSS $(($(column 2) / 1024)) MiB  (medians)"
echo "GoogleTest:      $(column 3) s, peak RSS $(($(column 4) / 1024)) MiB  (medians, --gtest_brief=1)"
echo "time ratio:      $(ratio_of 1 3)  (median of pairs, target <= 0.5)"
echo "memory ratio:    $(ratio_of 2 4)  (median of pairs, target <= 1.0)"
figure "console, whole process" "$(column 1) s" "GoogleTest brief $(column 3) s" "$(printf '%.2f' "$(ratio_of 1 3)")" "<= 0.5"
figure "console, whole process, memory" "$(($(column 2) / 1024)) MiB" "GoogleTest $(($(column 4) / 1024)) MiB" "$(printf '%.2f' "$(ratio_of 2 4)")" "<= 1.0"

# What keeping each test's output costs, and --shuffle and --repeat against GoogleTest's.
bash "$(dirname "$0")/capture.sh" "$build" "$pairs"
# A run at several densities against single runs (its own script, so it can run alone).
bash "$(dirname "$0")/densities.sh" "$build"
# The program's own suite at the densest --density accepts: what the largest forms cost.
densest=()
for _ in 1 2 3; do
    read -r _ kb < <(measure "$build/app/TestProgramConsole" --density=2400 --brief)
    densest+=("$kb")
done
echo "at --density=2400: peak RSS $(($(printf '%s\n' "${densest[@]}" | median) / 1024)) MiB  (TestProgramConsole, median of 3)"
