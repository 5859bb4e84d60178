#!/usr/bin/env bash
# Pictures of forms: what picturing and layout checks add to a one-density console run
# (target <= 20 %), what pictures add to the tests' own times (target: no more than a
# test's own noise), the parts of picturing one form, the HTML report for 4 densities
# (target <= 2 MB, written in <= 100 ms), and what --html adds to a whole --densities run,
# in wall time (target <= 1.5 against a run without pictures) and in processor time.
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

echo "== The tests' own times at 144 ppi: plain, layout checked and pictured, $runs alternating runs (ms)"
# Each test's duration as the run records it (its PASS or FAIL line): without pictures or
# layout checks; with the layout checks alone (--layout-checks=warn: the pinned look, its
# fonts loaded before the first test, and the checks, but no picture); and with --pictures,
# which adds to that only the pictures (rendering, the overlay, encoding, writing). What
# pictures add is the pictured run against the checked one, against the noise of the
# checked one (the spread of its times); what the look and the checks add, the checked run
# against the plain one, is printed beside it. The pinned look loads its fonts before the
# first test, so the first tests that build a form are quicker with it.
test_times() { awk -v kind="$1" '/^(PASS|FAIL)  / { t = $3; sub(/^\(/, "", t); print kind, $2, t }'; }
: >"$work/times"
for _ in $(seq "$runs"); do
    "$program" --density=144 --layout-checks=off 2>/dev/null | test_times plain >>"$work/times" || true
    "$program" --density=144 --layout-checks=warn 2>/dev/null | test_times checked >>"$work/times" || true
    rm -rf "$work/tp"
    "$program" --density=144 --pictures="$work/tp" 2>/dev/null | test_times pictured >>"$work/times" || true
done
# excess ANCHOR KIND: "test anchor kind noise excess" per test (medians; the noise is the
# spread of the anchor's times, at least the printed resolution), then "total anchor kind".
excess() {
    sort -k1,1 -k2,2 -k3,3g "$work/times" | awk -v anchor="$1" -v with="$2" '
        function flush() {
            if (n == 0) return
            m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            if (kind == anchor) { base[name] = m; noise[name] = v[n] - v[1]; names[name] = 1 }
            else if (kind == with) { other[name] = m }
        }
        { if ($1 != kind || $2 != name) { flush(); kind = $1; name = $2; n = 0 } v[++n] = $3 }
        END {
            flush()
            for (t in names) {
                floor = noise[t] > 0.001 ? noise[t] : 0.001 # the printed resolution
                printf "%s %.3f %.3f %.3f %.3f\n", t, base[t], other[t], floor, other[t] - base[t]
                p += base[t]; q += other[t]
            }
            printf "total %.3f %.3f\n", p, q
        }'
}
# worst TABLE: "test excess noise ratio" of the largest excess against its noise (0 when
# nothing is added to any test).
worst() {
    grep -v '^total ' "$1" | awk '{ r = $5 / $4; if (!seen || r > best) { seen = 1; best = r; line = $1 " " $5 " " $4 } }
        END { split(line, f, " "); r = f[2] / f[3]; printf "%s %s %s %.2f\n", f[1], f[2], f[3], (r > 0 ? r : 0) }'
}
excess plain checked >"$work/look"
excess checked pictured >"$work/table"
printf '%-38s %9s %9s %9s %9s\n' test plain checked pictured noise
join <(grep -v '^total ' "$work/look" | sort) <(grep -v '^total ' "$work/table" | sort) |
    while read -r t a b _ _ _ c n _; do
        printf '%-38s %9s %9s %9s %9s\n' "$t" "$a" "$b" "$c" "$n"
    done
read -r _ tp tc < <(grep '^total ' "$work/look")
read -r _ _ tq < <(grep '^total ' "$work/table")
echo "the run's tests, their own time:      $tp ms plain, $tc ms layout checked, $tq ms pictured"
read -r lworst lexcess lnoise lr < <(worst "$work/look")
echo "the pinned look and the checks add:   $lexcess ms to $lworst, against its noise of $lnoise ms: $lr  (no picture is taken)"
read -r worst_test excess noise r < <(worst "$work/table")
echo "most pictures add to a test's time:   $excess ms to $worst_test, against its noise of $noise ms: $r  (target <= 1.00)"
figure "the pinned look and checks in a test's own time" "+$lexcess ms ($lworst)" "its noise $lnoise ms" "$lr" "-"
figure "pictures in a test's own time" "+$excess ms ($worst_test)" "its noise $noise ms" "$r" "<= 1.00"

echo "== Picturing the test form once at 144 ppi (per call; the encoder's processor time is the process's, all its threads)"
QT_FONT_DPI=144 "$build/bench/pictures/bench_pictures" --benchmark_min_time=0.2 2>/dev/null |
    awk '/^(Render|Overlay|LayoutChecks|EncodePng)[ \/]/ { name = $1; sub(/\/.*/, "", name); printf "%-14s %8s %s wall, %8s %s processor\n", name, $2, $3, $4, $5 }'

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
# The processor time of the same runs, the children's included: the encoder deflates on
# several threads, so the wall time above is less than the work done; this is the work.
bare_cpu=() html_cpu=()
for _ in $(seq "$runs"); do
    bare_cpu+=("$(processor "$program" --densities=96,120,144,192 --jobs=2 --brief)")
    html_cpu+=("$(processor "$program" --densities=96,120,144,192 --jobs=2 --brief --html="$work/all.html")")
done
bc=$(printf '%s\n' "${bare_cpu[@]}" | median)
hc=$(printf '%s\n' "${html_cpu[@]}" | median)
echo "processor time, children included:  $bc s without pictures or report, $hc s with --html: ratio $(ratio "$hc" "$bc")"
figure "--densities --html, processor time" "$hc s" "no pictures, no report $bc s" "$(ratio "$hc" "$bc")" "-"
