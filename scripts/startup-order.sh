#!/usr/bin/env bash
# Writes app/startup-order.txt: the functions of TestProgram that run from its launch to an
# idle window, which the linker places side by side at the start of the program's code.
# A start then maps a few contiguous pages of the program instead of pages spread over all
# of it (the kernel maps 64 kB around every page first touched).
#
# Usage: scripts/startup-order.sh BUILD_DIR...
#   Each folder is a configured build; its TestProgram is built and started once under
#   callgrind, with fresh settings, on an X server of its own. The list is the union over
#   the builds, as callgrind lists them, so that one list serves both optimisation levels
#   (the names of the copies GCC specialises differ between them).
# Run it again when the start-up figure of `make bench` grows after a change to what the
# window does when it starts. A name no longer in the program is ignored by the linker.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR..." >&2; exit 2; }
builds=()
for build in "$@"; do
    builds+=("$(realpath "$build")")
done
cd "$(dirname "$0")/.."
out=app/startup-order.txt
# Resolved: callgrind names the program by its real path, which the names are matched on.
tmp=$(realpath "$(mktemp -d)")
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$tmp/displayfd" 2>/dev/null &
xvfb_pid=$!
read -r -t 20 number <"$tmp/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"

: >"$tmp/names"
for build in "${builds[@]}"; do
    cmake --build "$build" --target TestProgram >/dev/null
    # A copy in a folder of its own: its settings file starts afresh, as at a first start.
    mkdir -p "$tmp/run"
    cp "$build/app/TestProgram" "$tmp/run/TestProgram"
    (cd "$tmp/run" && exec valgrind --tool=callgrind --demangle=no --compress-strings=no \
        --callgrind-out-file="$tmp/callgrind.out" ./TestProgram) >/dev/null 2>&1 &
    pid=$!
    if ! timeout 120 xdotool search --sync --onlyvisible --name '^DUnit$' >/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        echo "$build/app/TestProgram showed no window under callgrind" >&2
        exit 1
    fi
    sleep 5 # idle under callgrind's slowdown: the icon is set after the first frame
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    # Every function of the program itself that callgrind saw run: without the marks of a
    # recursive call ('2) and the entries that name no symbol (addresses, "(below main)").
    awk -v program="$tmp/run/TestProgram" '
        /^ob=/ { inProgram = (substr($0, 4) == program) }
        /^fn=/ && inProgram {
            name = substr($0, 4)
            sub(/\x27[0-9]+$/, "", name)
            if (name !~ /^(0x|\()/) print name
        }
    ' "$tmp/callgrind.out" >>"$tmp/names"
    rm -rf "$tmp/run" "$tmp/callgrind.out"
done
[ -s "$tmp/names" ] || { echo "callgrind saw none of the program's functions" >&2; exit 1; }
{
    echo "# The functions TestProgram runs from its launch to an idle window, placed together by"
    echo "# the linker. Written by scripts/startup-order.sh; do not edit by hand."
    awk '!seen[$0]++' "$tmp/names"
} >"$out"
echo "$(($(wc -l <"$out") - 2)) functions in $out"
