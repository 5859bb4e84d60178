#!/usr/bin/env bash
# Pictures of forms: what picturing and layout checks add to a one-density console run
# (target <= 20 %), what pictures add to the tests' own times (target: no more than a
# test's own noise), the parts of picturing one form, the HTML report for 4 densities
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
figure "layout checks in a console run" "$c s" "plain run $p s" "$(ratio "$c" "$p")" "<= 1.20"

echo "== The tests' own times at 144 ppi, without and with pictures, $runs alternating runs (ms)"
# Each test's duration as the run records it (its PASS or FAIL line), without pictures or
# layout checks and with --pictures; the noise is the spread of its times without. Only
# what pictures add counts: the pinned look loads its font before the first test, so the
# first tests that build a form are quicker with pictures. What is left of a form test's
# time with pictures is no rendering (which its test's clock leaves out) but the caches the
# last test's encoding and writing, between the tests, left cold: tens of microseconds.
test_times() { awk -v kind="$1" '/^(PASS|FAIL)  / { t = $3; sub(/^\(/, "", t); print kind, $2, t }'; }
: >"$work/times"
for _ in $(seq "$runs"); do
    "$program" --density=144 --layout-checks=off 2>/dev/null | test_times plain >>"$work/times" || true
    rm -rf "$work/tp"
    "$program" --density=144 --pictures="$work/tp" 2>/dev/null | test_times pictured >>"$work/times" || true
done
# "test plain pictured noise excess" per test, then "total plain pictured" (sums of medians).
sort -k1,1 -k2,2 -k3,3g "$work/times" | awk '
    function flush() {
        if (n == 0) return
        m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        if (kind == "plain") { plain[name] = m; noise[name] = v[n] - v[1] } else pictured[name] = m
        names[name] = 1
    }
    { if ($1 != kind || $2 != name) { flush(); kind = $1; name = $2; n = 0 } v[++n] = $3 }
    END {
        flush()
        for (t in names) {
            floor = noise[t] > 0.001 ? noise[t] : 0.001 # the printed resolution
            printf "%s %.3f %.3f %.3f %.3f\n", t, plain[t], pictured[t], floor, pictured[t] - plain[t]
            p += plain[t]; q += pictured[t]
        }
        printf "total %.3f %.3f\n", p, q
    }' >"$work/table"
printf '%-38s %10s %10s %10s\n' test without with noise
grep -v '^total ' "$work/table" | sort | while read -r t a b n _; do
    printf '%-38s %10s %10s %10s\n' "$t" "$a" "$b" "$n"
done
read -r _ tp tq < <(grep '^total ' "$work/table")
echo "the run's tests, their own time:      $tp ms without pictures, $tq ms with"
# The worst excess against its own noise (0 when pictures add nothing to any test).
read -r worst excess noise < <(grep -v '^total ' "$work/table" |
    awk '{ r = $5 / $4; if (!seen || r > best) { seen = 1; best = r; line = $1 " " $5 " " $4 } } END { print line }')
r=$(awk -v e="$excess" -v n="$noise" 'BEGIN { r = e / n; printf "%.2f", (r > 0 ? r : 0) }')
echo "most pictures add to a test's time:   $excess ms to $worst, against its noise of $noise ms: $r  (target <= 1.00)"
figure "pictures in a test's own time" "+$excess ms ($worst)" "its noise $noise ms" "$r" "<= 1.00"

echo "== Picturing the test form once at 144 ppi (CPU time per call)"
QT_FONT_DPI=144 "$build/bench/pictures/bench_pictures" --benchmark_min_time=0.2 2>/dev/null |
    awk '/^(Render|Overlay|LayoutChecks|EncodePng) / { printf "%-14s %8s %s\n", $1, $4, $5 }'

echo "== The HTML report for 96, 120, 144 and 192 ppi"
for d in 96 120 144 192; do
    "$program" --density=$d --brief --pictures="$work/all" >/dev/null 2>&1 || true
done
report=$("$build/bench/pictures/bench_report" "$work/all" "$work/report.html" 96 120 144 192)
echo "$report"
# "report for 4 densities: S MB (...), built in B ms and written whole in W ms (...)"
read -r mb written_ms <<<"$(sed -E 's/.*: ([0-9.]+) MB.*written whole in ([0-9.]+) ms.*/\1 \2/' <<<"$report")"
figure "HTML report, 4 densities, size" "$mb MB" "-" "$mb" "<= 2"
figure "HTML report, 4 densities, written" "$written_ms ms" "-" "$written_ms" "<= 100"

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
echo "with --html (pictures and report):  $h s  ratio $(ratio "$h" "$b") to none, $(ratio "$h" "$p") to --pictures  (target <= 1.20 to --pictures)"
all_mb=$(stat -c %s "$work/all.html" | awk '{ printf "%.2f", $1 / 1e6 }')
echo "its report: $all_mb MB (target <= 2 MB)"
# What the report adds: the same run with the same pictures and no report is the anchor (the
# pictures' own cost is the figures above). The allowance is the layout checks'.
figure "--densities --html, 4 densities" "$h s (none: $b s)" "--pictures, no report $p s" "$(ratio "$h" "$p")" "<= 1.20"
# What pictures and the report cost together, against the run with neither.
figure "--densities --html, pictures at their cost" "$h s" "no pictures, no report $b s" "$(ratio "$h" "$b")" "<= 1.5"
figure "--densities --html report size" "$all_mb MB" "-" "$all_mb" "<= 2"
