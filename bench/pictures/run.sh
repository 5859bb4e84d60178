#!/usr/bin/env bash
# Pictures of forms: what picturing and layout checks add to a one-density console run
# (target <= 20 %), the parts of picturing one form, the HTML report for 4 densities
# (target <= 2 MB, written in <= 100 ms), and what --html adds to a whole --densities run.
# Usage: bench/pictures/run.sh BUILD_DIR [RUNS]   (a build with -DBUILD_BENCHMARKS=ON)
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR [RUNS]}
runs=${2:-11}
cd "$(dirname "$0")/../.."
cmake --build "$build" --target TestProgramConsole bench_pictures bench_report >/dev/null
program="$build/app/TestProgramConsole"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
source bench/lib.sh

echo "== Pictures: a whole console run at 144 ppi, $runs alternating runs, medians"
plain=() checks=() written=()
for _ in $(seq "$runs"); do
    plain+=("$(seconds "$program" --density=144 --brief --layout-checks=off)")
    checks+=("$(seconds "$program" --density=144 --brief --layout-checks=warn)")
    written+=("$(seconds "$program" --density=144 --brief --pictures="$work/p")")
done
p=$(printf '%s\n' "${plain[@]}" | median)
c=$(printf '%s\n' "${checks[@]}" | median)
w=$(printf '%s\n' "${written[@]}" | median)
echo "plain run:                      $p s"
echo "layout checked, nothing kept:  $c s  ratio $(ratio "$c" "$p")  (target <= 1.20)"
echo "and written as PNG (--pictures): $w s  ratio $(ratio "$w" "$p")"

echo "== Picturing the test form once at 144 ppi (CPU time per call)"
QT_FONT_DPI=144 "$build/bench/pictures/bench_pictures" --benchmark_min_time=0.2 2>/dev/null |
    awk '/^(Render|Overlay|LayoutChecks|EncodePng) / { printf "%-14s %8s %s\n", $1, $4, $5 }'

echo "== The HTML report for 96, 120, 144 and 192 ppi"
for d in 96 120 144 192; do
    "$program" --density=$d --brief --pictures="$work/all" >/dev/null 2>&1 || true
done
"$build/bench/pictures/bench_report" "$work/all" "$work/report.html" 96 120 144 192

echo "== A whole run at 96, 120, 144 and 192 (--densities --jobs=2), $runs alternating runs, medians"
bare=() pictured=() html=()
for _ in $(seq "$runs"); do
    bare+=("$(seconds "$program" --densities=96,120,144,192 --jobs=2 --brief)")
    rm -rf "$work/dp"
    pictured+=("$(seconds "$program" --densities=96,120,144,192 --jobs=2 --brief --pictures="$work/dp")")
    html+=("$(seconds "$program" --densities=96,120,144,192 --jobs=2 --brief --html="$work/all.html")")
done
b=$(printf '%s\n' "${bare[@]}" | median)
p=$(printf '%s\n' "${pictured[@]}" | median)
h=$(printf '%s\n' "${html[@]}" | median)
echo "no pictures, no report:             $b s"
echo "children picture (--pictures=DIR):  $p s  ratio $(ratio "$p" "$b")"
echo "with --html (pictures and report):  $h s  ratio $(ratio "$h" "$b") to none, $(ratio "$h" "$p") to --pictures  (target: not much slower)"
echo "its report: $(stat -c %s "$work/all.html" | awk '{ printf "%.2f MB", $1 / 1e6 }') (target <= 2 MB)"
