#!/usr/bin/env bash
# The runner's benchmarks, side by side with their baselines on this machine:
#   1. run overhead per test against GoogleTest,
#   2. filling the tree with 100,000 and 1,000,000 tests,
#   3. start-up to a mapped window against a window with one label (the least a window
#      with text costs: font initialisation), and peak memory against a bare Qt window (Xvfb),
#   4. each keystroke of the tree's filter at 100,000 tests, the view's update included,
#      against Qt's QSortFilterProxyModel on the same tree,
#   5. what one click costs in the window (ticking, Select all, Deselect all, a filter
#      keystroke) at 100,000 tests in three shapes of tree, against its target, and (4 and
#      5) the same beside a screen reader, the accessibility bus on, and with it off,
#   6. Run at all densities: the stall of the press of Ctrl+F9 at 100,000 and 1,000,000
#      tests, and the longest stall of the window's event loop while it reads the run's
#      stream, against their targets,
#   7. the Pictures pane's fitted pictures laid out and redrawn as the window is resized at
#      192 pixels per inch (the pictures made by the console program at four densities),
#      against a frame, and the same window with no picture beside it.
# Usage: bench/runner/run.sh BUILD_DIR [all|run|fill|startup|filter|click|densities|fit]
#        (a build with -DBUILD_BENCHMARKS=ON; the default runs all seven parts)
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR [all|run|fill|startup|filter|click|densities|fit]}
part=${2:-all}
case $part in all | run | fill | startup | filter | click | densities | fit) ;; *) echo "unknown part: $part" >&2; exit 2 ;; esac
cd "$(dirname "$0")/../.."
cmake --build "$build" --target bench_runner bench_gtest_trivial bench_runner_start \
      bench_bare_window bench_label_window bench_wait_mapped bench_filter bench_click \
      bench_console_trivial bench_density_stall bench_pictures_fit TestProgramConsole >/dev/null

source bench/lib.sh
reps=9
tests=100000

if [ "$part" = all ] || [ "$part" = run ]; then
echo "== Runner: run overhead per test, durations recorded ($tests trivial passing tests; GoogleTest with --gtest_brief=1; $reps alternating pairs, medians)"
echo "   (load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores)"
# Alternating, so that a busy moment of the machine falls on both sides of a ratio.
: >"$build/run-pairs.txt"
for _ in $(seq $reps); do
    r=$("$build/bench/runner/bench_runner" run $tests 2>/dev/null)
    g=$("$build/bench/runner/bench_gtest_trivial" $tests 2>&1 >/dev/null | tail -n 1)
    c=$("$build/bench/console/bench_console_trivial" $tests --brief 2>&1 >/dev/null | tail -n 1)
    echo "$r $g $c" >>"$build/run-pairs.txt"
done
col() { awk -v c="$1" '{ print $c }' "$build/run-pairs.txt" | median; }
pair_ratio() { awk -v a="$1" -v b="$2" '{ printf "%.4f\n", $a / $b }' "$build/run-pairs.txt" | median; }
per_test() { awk -v s="$1" -v n=$tests 'BEGIN { printf "%.3f", s * 1e6 / n }'; }
runner=$(col 1) gtest=$(col 2) console=$(col 3)
run_ratio=$(printf '%.2f' "$(pair_ratio 1 2)")
console_ratio=$(printf '%.2f' "$(pair_ratio 3 2)")
rm -f "$build/run-pairs.txt"
"$build/bench/runner/bench_runner" run $tests 2>&1 >/dev/null | tail -n 1
echo "runner window:   $(per_test "$runner") us/test  (${runner} s)"
echo "console, in-process: $(per_test "$console") us/test  (${console} s, its run alone)"
echo "GoogleTest:      $(per_test "$gtest") us/test  (${gtest} s)"
echo "ratio:           ${run_ratio}  (window / GoogleTest, median of pairs; target <= 0.3)"
echo "console ratio:   ${console_ratio}  (console in-process / GoogleTest, median of pairs; target <= 0.3)"
# A test's time is clock reads: where the kernel's clock source cannot be read in user space
# (hpet, acpi_pm on some virtual machines) each read is a system call, and so these figures.
clock=$(cat /sys/devices/system/clocksource/clocksource0/current_clocksource 2>/dev/null || echo unknown)
echo "clocksource:     $clock"
figure "run overhead, window" "$(per_test "$runner") us/test (clocksource $clock)" "GoogleTest brief $(per_test "$gtest") us" "$run_ratio" "<= 0.3"
# The console's run is the window's without the tree and counters: held to the same target.
figure "run overhead, console in-process" "$(per_test "$console") us/test" "GoogleTest brief $(per_test "$gtest") us" "$console_ratio" "<= 0.3"

fi

if [ "$part" = all ] || [ "$part" = fill ]; then
echo "== Runner: filling the tree (median of 3)"
fill1=$(for _ in 1 2 3; do "$build/bench/runner/bench_runner" fill 100000 2>/dev/null; done | median)
fill10=$(for _ in 1 2 3; do "$build/bench/runner/bench_runner" fill 1000000 2>/dev/null; done | median)
echo "100,000 tests:   ${fill1} s  (target <= 0.5)"
echo "1,000,000 tests: ${fill10} s"
echo "ratio:           $(ratio "$fill10" "$fill1")  (target about <= 10)"
figure "tree fill, 100,000 tests" "${fill1} s" "-" "$fill1" "<= 0.5"
figure "tree fill, 1,000,000 / 100,000" "${fill10} s" "100,000 tests ${fill1} s" "$(ratio "$fill10" "$fill1")" "<= 10"

fi

if [ "$part" = all ] || [ "$part" = filter ]; then
echo "== Runner: filter, milliseconds per keystroke ($tests tests, all expanded; middle of 3 runs)"
filter_run() { # prints "median max cpu-median cpu-max" of the middle run by its maximum
    for _ in 1 2 3; do "$build/bench/runner/bench_filter" "$1" $tests 2>/dev/null; done |
        sort -g -k2 | sed -n 2p
}
# Beside a screen reader (reader.sh): on Xvfb with the accessibility bus and a client
# listening, the tree read once; and the same X server and bus with accessibility off.
reader_filter_run() { # on|off
    local a11y=""
    [ "$1" = on ] && a11y=a11y
    for _ in 1 2 3; do
        bench/runner/reader.sh "$1" "$build/bench/runner/bench_filter" model $tests $a11y 2>/dev/null
    done | sort -g -k2 | sed -n 2p
}
read -r model_med model_max model_cpu_med model_cpu_max <<<"$(filter_run model)"
read -r off_med off_max off_cpu_med off_cpu_max <<<"$(reader_filter_run off)"
read -r a11y_med a11y_max a11y_cpu_med a11y_cpu_max <<<"$(reader_filter_run on)"
read -r proxy_med proxy_max proxy_cpu_med proxy_cpu_max <<<"$(filter_run proxy)"
echo "tree model:      median ${model_med} ms, slowest ${model_max} ms;" \
     "CPU median ${model_cpu_med} ms, slowest ${model_cpu_max} ms  (target <= 16)"
echo "  on X, bus off: median ${off_med} ms, slowest ${off_max} ms;" \
     "CPU median ${off_cpu_med} ms, slowest ${off_cpu_max} ms"
echo "  bus on:        median ${a11y_med} ms, slowest ${a11y_max} ms;" \
     "CPU median ${a11y_cpu_med} ms, slowest ${a11y_cpu_max} ms  (a reader listening; target <= 16)"
echo "proxy model:     median ${proxy_med} ms, slowest ${proxy_max} ms;" \
     "CPU median ${proxy_cpu_med} ms, slowest ${proxy_cpu_max} ms  (the road not taken)"
echo "ratio (slowest): $(ratio "$model_max" "$proxy_max")"
figure "filter keystroke, 100,000 tests" "median ${model_med} ms, slowest ${model_max}" "QSortFilterProxyModel ${proxy_med} ms" "$model_med" "<= 16"
figure "filter keystroke, 100,000 tests, accessibility bus on" "median ${a11y_med} ms, slowest ${a11y_max}" "bus off ${off_med} ms, slowest ${off_max}" "$a11y_max" "<= 16"
echo "(wall-clock time grows when other programs share the cores; CPU time does not)"
fi

if [ "$part" = all ] || [ "$part" = click ]; then
echo "== Runner: one click, slowest milliseconds per action ($tests tests, all expanded; middle of 3 runs)"
echo "   (load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores: wall-clock time grows with it, CPU time does not)"
# Each shape also beside a screen reader (reader.sh): on Xvfb with the accessibility bus on,
# a client listening and the tree read once ("+bus"); and on the same X server with the bus
# off ("+X"), the figures to set those beside.
for shape in "1000 100 1,000x100" "10 10000 10x10,000" "1 100000 1x100,000"; do
  for reader in "" off on; do
    read -r suites per_suite label <<<"$shape"
    for _ in 1 2 3; do
        case $reader in
            "") "$build/bench/runner/bench_click" "$suites" "$per_suite" 2>/dev/null ;;
            off) bench/runner/reader.sh off "$build/bench/runner/bench_click" "$suites" "$per_suite" 2>/dev/null ;;
            on) bench/runner/reader.sh on "$build/bench/runner/bench_click" "$suites" "$per_suite" a11y 2>/dev/null ;;
        esac
    done >"$build/click.txt"
    case $reader in off) label="$label+X" ;; on) label="$label+bus" ;; esac
    slowest="0 - -"
    for action in tick-test tick-suite select-all deselect-all filter-key; do
        # The middle of the three runs by wall-clock time.
        read -r _ ms cpu_ms <<<"$(grep "^$action " "$build/click.txt" | sort -g -k2 | sed -n 2p)"
        printf '%-16s %-13s %8s ms, CPU %8s ms  (target <= 16)\n' "$label" "$action" "$ms" "$cpu_ms"
        slowest=$(printf '%s\n%s\n' "$slowest" "$ms $cpu_ms $action" | sort -g -k1 | tail -n 1)
    done
    read -r ms cpu_ms action <<<"$slowest"
    figure "click, $label, slowest" "$action ${ms} ms (CPU ${cpu_ms})" "a frame, 16 ms" "$ms" "<= 16"
  done
done
rm -f "$build/click.txt"
fi

if [ "$part" = all ] || [ "$part" = densities ]; then
echo "== Runner: Run at all densities, the press of Ctrl+F9 to the next turn of the loop (4 densities; median of 5)"
echo "   (load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores)"
for shape in "100000 16 100,000 a frame" "1000000 50 1,000,000 three frames"; do
    read -r count target label anchor <<<"$shape"
    for _ in 1 2 3 4 5; do "$build/bench/runner/bench_density_stall" $count press 2>/dev/null; done >"$build/press.txt"
    col() { awk -v c="$1" '{ print $c }' "$build/press.txt" | median; }
    first=$(col 1) first_cpu=$(col 2) again=$(col 3) again_cpu=$(col 4)
    rm -f "$build/press.txt"
    # The slower of the first press and a second one over the first run's columns.
    slower=$(awk -v a="$first" -v b="$again" 'BEGIN { print (a > b) ? a : b }')
    printf '%9s tests: press %6s ms (CPU %6s ms), again %6s ms (CPU %6s ms)  (target <= %s)\n' \
        "$label" "$first" "$first_cpu" "$again" "$again_cpu" "$target"
    figure "run at all densities, press, $label tests" "${first} ms (CPU ${first_cpu}; again ${again})" "$anchor" "$slower" "<= $target"
done
echo "== Runner: Run at all densities, the longest event-loop stall after the press (4 densities; middle of 3 runs)"
for count in 1000 10000 100000; do
    read -r press press_cpu stall cpu seconds pairs <<<"$(for _ in 1 2 3; do
        "$build/bench/runner/bench_density_stall" $count 2>/dev/null; done | sort -g -k3 | sed -n 2p)"
    printf '%7s tests: longest stall %6s ms (CPU %6s ms) over %6s s, %s pairs; the press %s ms  (target <= 50)\n' \
        "$count" "$stall" "$cpu" "$seconds" "$pairs" "$press"
    figure "run at all densities, $count tests, stream stall" "${stall} ms (CPU ${cpu})" "three frames" "$stall" "<= 50"
done
fi

if [ "$part" = all ] || [ "$part" = fit ]; then
echo "== Runner: the Pictures pane's fit view, each resize of the window at 192 ppi laid out and painted (slowest step; median of 3 runs)"
echo "   (load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores)"
for _ in 1 2 3; do
    QT_FONT_DPI=192 XDG_RUNTIME_DIR=$(mktemp -d) "$build/bench/runner/bench_pictures_fit" \
        "$build/app/TestProgramConsole" 2>/dev/null
done >"$build/fit.txt"
grep '^density' "$build/fit.txt" || true
for size in 1920x1080 3840x2160; do
    fit_ms=$(awk -v s="$size" '$1 == "fit" && $2 == s { print $3 }' "$build/fit.txt" | median)
    fit_cpu=$(awk -v s="$size" '$1 == "fit" && $2 == s { print $4 }' "$build/fit.txt" | median)
    blank_ms=$(awk -v s="$size" '$1 == "blank" && $2 == s { print $3 }' "$build/fit.txt" | median)
    printf 'up to %-9s: slowest %5s ms (CPU %5s ms); no picture in the pane %5s ms  (target <= 16)\n' \
        "$size" "$fit_ms" "$fit_cpu" "$blank_ms"
    figure "Pictures fit view, resize at 192, up to $size" "${fit_ms} ms (CPU ${fit_cpu})" "no picture ${blank_ms} ms" "$fit_ms" "<= 16"
done
rm -f "$build/fit.txt"
fi

[ "$part" = all ] || [ "$part" = startup ] || exit 0
starts=15 # a start is about 30 ms: more of them steady the median cheaply
echo "== Runner: start-up to an idle window and peak memory (Xvfb, median of $starts)"
program="$build/bench/runner/bench_runner_start"
if [ -x "$build/app/TestProgram" ] && grep -q GUITestRunner "$build/app/TestProgram"; then
    program="$build/app/TestProgram"
fi
tmp=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$tmp/displayfd" 2>/dev/null &
xvfb_pid=$!
read -r -t 20 number <"$tmp/displayfd" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$number"

# start_once PROGRAM TITLE: prints "milliseconds-to-mapped peak-kB". The program runs from
# a copy in a folder of its own, so its settings file starts afresh each time; the helper
# waits for its window's map event on one X connection (no polling that takes the
# processor from the program), then half a second for it to idle.
waiter=$(realpath "$build/bench/runner/bench_wait_mapped")
start_once() {
    local exe=$1 title=$2
    cp "$exe" "$tmp/prog"
    (cd "$tmp" && exec "$waiter" "$title" 500 ./prog) ||
        { echo "no window $title" >&2; return 1; }
    rm -f "$tmp/prog" "$tmp/dunit.ini"
}
# Alternating, so that a busy moment of the machine falls on every side of a ratio.
for _ in $(seq $starts); do
    start_once "$program" DUnit >>"$tmp/runner.txt"
    start_once "$build/bench/runner/bench_label_window" Label >>"$tmp/label.txt"
    start_once "$build/bench/runner/bench_bare_window" Bare >>"$tmp/bare.txt"
done
runner_ms=$(cut -d' ' -f1 "$tmp/runner.txt" | median)
bare_ms=$(cut -d' ' -f1 "$tmp/bare.txt" | median)
runner_kb=$(cut -d' ' -f2 "$tmp/runner.txt" | median)
bare_kb=$(cut -d' ' -f2 "$tmp/bare.txt" | median)
label_ms=$(cut -d' ' -f1 "$tmp/label.txt" | median)
time_ratio=$(paste -d' ' "$tmp/runner.txt" "$tmp/label.txt" | awk '{ printf "%.4f\n", $1 / $3 }' | median)
extra_mb=$(awk -v a="$runner_kb" -v b="$bare_kb" 'BEGIN { printf "%.1f", (a - b) / 1024 }')
echo "program:         $(basename "$program")"
echo "runner window:   ${runner_ms} ms to mapped, peak RSS $((runner_kb / 1024)) MB"
echo "one-label window: ${label_ms} ms to mapped (a window that initialises fonts, as any text does)"
echo "bare Qt window:  ${bare_ms} ms to mapped, peak RSS $((bare_kb / 1024)) MB"
echo "time ratio:      $(printf '%.2f' "$time_ratio")  (runner / one-label window, median of triples; target <= 1.15)"
echo "extra memory:    ${extra_mb} MB above the bare window's peak  (target <= 8)"
figure "start-up to a mapped window" "${runner_ms} ms" "one-label window ${label_ms} ms" "$(printf '%.2f' "$time_ratio")" "<= 1.15"
figure "start-up peak memory above bare" "${extra_mb} MB" "bare window $((bare_kb / 1024)) MB" "$extra_mb" "<= 8"
