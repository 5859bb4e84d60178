# What the benchmark scripts share; sourced from the repository's root.

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# seconds COMMAND...: the wall time of one run, output discarded.
seconds() {
    local start=$EPOCHREALTIME # bash's own clock: no process started to read it
    "$@" >/dev/null 2>&1 || true
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
}

# The one-minute load average now: every figure is printed beside it, since other programs
# on the same cores slow the wall clock.
load() { cut -d' ' -f1 /proc/loadavg; }

# figure LABEL VALUE ANCHOR RATIO TARGET: one line of the page bench/run.sh prints, kept in
# $BENCH_SUMMARY (nothing when an area's script runs alone: its own lines say the same).
# RATIO and TARGET ("<= 0.3") are compared for the verdict; "-" where there is no ratio.
figure() {
    [ -n "${BENCH_SUMMARY:-}" ] || return 0
    local verdict=""
    case $5 in
        "<= "*) verdict=$(awk -v r="$4" -v t="${5#<= }" 'BEGIN {
                    if (r !~ /^[0-9.]+$/) print "?"; else print (r + 0 <= t + 0) ? "meets" : "MISSES" }') ;;
    esac
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" "$verdict" "$(load)" >>"$BENCH_SUMMARY"
}

# processor COMMAND...: the processor time of one run in seconds, its children included:
# perf's task clock where perf may count, else user + system time (kernel ticks, coarser).
processor() {
    local out
    out=$(mktemp)
    if command -v perf >/dev/null; then
        perf stat -x, -e task-clock -o "$out" "$@" >/dev/null 2>&1 || true
    fi
    if grep -Eq '^[0-9.]+,msec,task-clock' "$out"; then
        awk -F, '/task-clock/ { printf "%.4f\n", $1 / 1000 }' "$out"
    else
        local TIMEFORMAT='%3U %3S'
        { time "$@" >/dev/null 2>&1; } 2>"$out" || true
        awk '{ printf "%.4f\n", $1 + $2 }' "$out"
    fi
    rm -f "$out"
}
