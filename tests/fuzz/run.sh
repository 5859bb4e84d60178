#!/usr/bin/env bash
# Runs each libFuzzer harness of a fuzz build for a while, FUZZ_JOBS at a time (default:
# one per core), each from a fresh copy of its seeds; each harness's report is printed
# whole when it ends. A crash prints the harness's report and the input's bytes.
#   tests/fuzz/run.sh <build dir> <seconds per harness> [harness...]
# FUZZ_BESIDE, a command, runs in the first slot no harness needs (the harnesses do not
# always fill the last round), at the lowest priority, so that a harness sharing a core with
# it keeps nearly all of it; its output is printed when it ends, and its failure fails the
# run.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
seconds=$2
shift 2
jobs=${FUZZ_JOBS:-$(nproc)}
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
    for binary in "$build"/tests/fuzz/fuzz_*; do
        if [ -f "$binary" ] && [ -x "$binary" ]; then
            harnesses+=("${binary##*/fuzz_}")
        fi
    done
fi

# Seeds: the project's own files where there are some, and the committed ones.
seeds_of() {
    case $1 in
    layout) echo suite/layouts tests/fuzz/seeds/layout ;;
    *) echo "tests/fuzz/seeds/$1" ;;
    esac
}

# One harness for its time; its report goes to $work/report, its verdict to the exit code.
fuzz_one() {
    local name=$1 binary="$build/tests/fuzz/fuzz_$1" work="$build/fuzz-work/$1"
    local options=(-max_total_time="$seconds" -print_final_stats=1
                   -artifact_prefix="$work/artifacts/" -rss_limit_mb=4096 -timeout=20)
    if [ -f "tests/fuzz/$name.dict" ]; then
        options+=(-dict="tests/fuzz/$name.dict")
    fi
    {
        echo "== fuzz_$name for ${seconds}s"
        # The system libraries' own process-long allocations (fontconfig) are not ours.
        if ! QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
            "$binary" "${options[@]}" "$work/corpus" >"$work/log" 2>&1; then
            tail -n 60 "$work/log"
            for crash in "$work"/artifacts/*; do
                [ -f "$crash" ] || continue
                echo "-- reproducer $crash ($(stat -c %s "$crash") bytes):"
                od -A x -t x1z -v "$crash" | head -n 200
            done
            return 1
        fi
        grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^Done' "$work/log" || true
        echo "   corpus: $(ls "$work/corpus" | wc -l) inputs"
    } >"$work/report" 2>&1
}

for name in "${harnesses[@]}"; do
    binary="$build/tests/fuzz/fuzz_$name"
    if [ ! -x "$binary" ]; then
        echo "fuzz: no harness $binary" >&2
        exit 1
    fi
    work="$build/fuzz-work/$name"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    for dir in $(seeds_of "$name"); do
        cp "$dir"/* "$work/corpus/"
    done
done

# A slot frees when any harness ends; its report is printed then, so a log shows each
# harness whole, in the order they finished.
failed=0
declare -A running=()
finish_one() {
    local pid status=0
    wait -n -p pid "${!running[@]}" || status=$?
    cat "$build/fuzz-work/${running[$pid]}/report"
    [ "$status" -eq 0 ] || failed=1
    unset "running[$pid]"
}
wait_for_slot() {
    while [ ${#running[@]} -ge "$jobs" ]; do
        finish_one
    done
}
for name in "${harnesses[@]}"; do
    wait_for_slot
    fuzz_one "$name" &
    running[$!]=$name
done
beside=""
if [ -n "${FUZZ_BESIDE:-}" ]; then
    wait_for_slot
    mkdir -p "$build/fuzz-work"
    beside_log="$build/fuzz-work/beside.log"
    (
        started=$SECONDS
        status=0
        nice -n 19 bash -c "$FUZZ_BESIDE" || status=$?
        echo "fuzz: '$FUZZ_BESIDE' beside the harnesses took $((SECONDS - started)) s"
        exit $status
    ) >"$beside_log" 2>&1 &
    beside=$!
fi
while [ ${#running[@]} -gt 0 ]; do
    finish_one
done
if [ -n "$beside" ]; then
    status=0
    wait "$beside" || status=$?
    cat "$beside_log"
    [ "$status" -eq 0 ] || failed=1
fi
exit $failed
