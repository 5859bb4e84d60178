#!/usr/bin/env bash
# Runs each libFuzzer harness of a fuzz build for a while, one after the other, each from a
# fresh copy of its seeds. A crash prints the harness's report and the input's bytes.
#   tests/fuzz/run.sh <build dir> <seconds per harness> [harness...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
seconds=$2
shift 2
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

failed=0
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
    options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/artifacts/"
             -rss_limit_mb=4096 -timeout=20)
    if [ -f "tests/fuzz/$name.dict" ]; then
        options+=(-dict="tests/fuzz/$name.dict")
    fi
    echo "== fuzz_$name for ${seconds}s"
    # The system libraries' own process-long allocations (fontconfig) are not ours.
    if ! QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
        "$binary" "${options[@]}" "$work/corpus" >"$work/log" 2>&1; then
        failed=1
        tail -n 60 "$work/log"
        for crash in "$work"/artifacts/*; do
            [ -f "$crash" ] || continue
            echo "-- reproducer $crash ($(stat -c %s "$crash") bytes):"
            od -A x -t x1z -v "$crash" | head -n 200
        done
    else
        grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^Done' "$work/log" || true
        echo "   corpus: $(ls "$work/corpus" | wc -l) inputs"
    fi
done
exit $failed
