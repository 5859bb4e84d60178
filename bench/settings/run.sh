#!/usr/bin/env bash
# Reading the settings: 100,000 and 1,000,000 distinct sections, parsed and decoded
# (median of 3), in wall-clock and processor seconds. The ratio shows that reading is linear.
# Usage: bench/settings/run.sh BUILD_DIR (a build with -DBUILD_BENCHMARKS=ON)
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
cd "$(dirname "$0")/../.."
cmake --build "$build" --target bench_settings_parse >/dev/null

source bench/lib.sh
program="$build/bench/settings/bench_settings_parse"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for _ in 1 2 3; do "$program" 100000; done >"$tmp/small.txt"
for _ in 1 2 3; do "$program" 1000000; done >"$tmp/large.txt"
small=$(cut -d' ' -f1 "$tmp/small.txt" | median)
large=$(cut -d' ' -f1 "$tmp/large.txt" | median)
large_cpu=$(cut -d' ' -f2 "$tmp/large.txt" | median)
echo "== Settings: reading a file of many sections (median of 3)"
echo "100,000 sections:   ${small} s"
echo "1,000,000 sections: ${large} s, ${large_cpu} s of processor time  (target <= 1)"
echo "ratio:              $(ratio "$large" "$small")  (linear: about 10)"
figure "settings read, 1,000,000 sections" "${large} s (CPU ${large_cpu})" "100,000 sections ${small} s" "$large" "<= 1"
