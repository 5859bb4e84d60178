#!/usr/bin/env bash
# What keeping each test's output costs, and the run's order options against GoogleTest's:
# 100,000 trivial tests, each figure the median of PAIRS runs, commands alternating.
#  - capture: the default run (output kept per test) against --capture=no, for tests that
#    print nothing and for tests that print a line each (standard output to /dev/null);
#  - --shuffle and --repeat=10: each against GoogleTest's process with GTEST_SHUFFLE and
#    GTEST_REPEAT, and the run's own seconds (in-process) against one plain round, which
#    must grow with the number of rounds and no faster.
# Usage: bench/console/capture.sh BUILD_DIR [PAIRS]   (a build with -DBUILD_BENCHMARKS=ON)
set -euo pipefail
build=${1:?usage: capture.sh BUILD_DIR [PAIRS]}
pairs=${2:-11}
cd "$(dirname "$0")/../.."
cmake --build "$build" --target bench_console_trivial bench_gtest_trivial >/dev/null
source bench/lib.sh

tests=100000
console=$build/bench/console/bench_console_trivial
gtest=$build/bench/runner/bench_gtest_trivial
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT

# timed COMMAND...: "whole-seconds in-process-seconds" (the run's own, its last line on
# standard error), standard output to /dev/null.
timed() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>"$tmp" || true
    local end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(tail -n 1 "$tmp")"
}

# pair NAME-A NAME-B: runs the commands in A=(…) and B=(…) alternately; prints the medians
# "A-whole A-run B-whole B-run ratio-whole ratio-run".
pair() {
    local -n first=$1 second=$2
    local rows=()
    for _ in $(seq "$pairs"); do
        read -r aw ar < <(timed "${first[@]}")
        read -r bw br < <(timed "${second[@]}")
        rows+=("$aw $ar $bw $br")
    done
    local m=()
    for c in 1 2 3 4; do
        m+=("$(printf '%s\n' "${rows[@]}" | awk -v c=$c '{ print $c }' | median)")
    done
    local rw rr
    rw=$(printf '%s\n' "${rows[@]}" | awk '{ printf "%.4f\n", $1 / $3 }' | median)
    rr=$(printf '%s\n' "${rows[@]}" | awk '{ printf "%.4f\n", $2 / $4 }' | median)
    echo "${m[*]} $rw $rr"
}

echo "== Output kept per test: $tests trivial tests, $pairs pairs (load $(load))"
captured=(env "$console" $tests --brief)
plain=(env "$console" $tests --brief --capture=no)
read -r cw cr pw pr rw rr < <(pair captured plain)
echo "print nothing: kept ${cw} s (run ${cr} s), --capture=no ${pw} s (run ${pr} s): ${rw}x whole, ${rr}x run (target <= 1.10)"
figure "capture, tests print nothing" "$cw s" "--capture=no $pw s" "$(printf '%.2f' "$rw")" "<= 1.10"
captured=(env BENCH_TESTS_PRINT=1 "$console" $tests --brief)
plain=(env BENCH_TESTS_PRINT=1 "$console" $tests --brief --capture=no)
read -r cw cr pw pr rw rr < <(pair captured plain)
echo "a line each:   kept ${cw} s (run ${cr} s), --capture=no ${pw} s (run ${pr} s): ${rw}x whole, ${rr}x run (target <= 2)"
figure "capture, tests print a line each" "$cw s" "--capture=no $pw s" "$(printf '%.2f' "$rw")" "<= 2"

echo "== Order options against GoogleTest's: $tests trivial tests, whole process, $pairs pairs"
ours=(env "$console" $tests --brief --shuffle --seed=7)
theirs=(env GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=7 "$gtest" $tests)
read -r ow or_ gw gr rw _ < <(pair ours theirs)
echo "--shuffle:     ${ow} s, GoogleTest --gtest_shuffle ${gw} s: ${rw}x (target <= 0.35)"
figure "console --shuffle, whole process" "$ow s" "GoogleTest shuffle $gw s" "$(printf '%.2f' "$rw")" "<= 0.35"
shuffled_run=$or_
ours=(env "$console" $tests --brief --repeat=10)
theirs=(env GTEST_REPEAT=10 "$gtest" $tests)
read -r ow or_ gw gr rw _ < <(pair ours theirs)
echo "--repeat=10:   ${ow} s, GoogleTest --gtest_repeat=10 ${gw} s: ${rw}x (target <= 0.35)"
figure "console --repeat=10, whole process" "$ow s" "GoogleTest repeat=10 $gw s" "$(printf '%.2f' "$rw")" "<= 0.35"
repeated_run=$or_

# Linear in the runs: ten rounds' own seconds against one round's, a shuffled round's
# against a plain one's.
once=(env "$console" $tests --brief)
read -r _ one_run _ _ _ _ < <(pair once once)
echo "in-process: one round ${one_run} s, shuffled ${shuffled_run} s ($(ratio "$shuffled_run" "$one_run")x), ten rounds ${repeated_run} s ($(ratio "$repeated_run" "$one_run")x, linear: 10)"
figure "console --repeat=10, run per round" "$(ratio "$repeated_run" 10) s" "one round $one_run s" "$(ratio "$repeated_run" "$(awk -v a="$one_run" 'BEGIN { print a * 10 }')")" "<= 1.2"
figure "console --shuffle, run" "$shuffled_run s" "one round $one_run s" "$(ratio "$shuffled_run" "$one_run")" "<= 1.5"
