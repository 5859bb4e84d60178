#!/usr/bin/env bash
# Writes app/startup-order.txt: the functions of TestProgram that run from its launch to an
# idle window, which the linker places side by side at the start of the program's code.
# A start then maps a few contiguous pages of the program instead of pages spread over all
# of it (the kernel maps 64 kB around every page first touched).
#
# Usage: scripts/startup-order.sh BUILD_DIR...
#   Each folder is a configured build; its TestProgram is built and started once under
#   callgrind on an X server of its own. The list is the union over the builds, in the order
#   the functions were first met, so that one list serves both optimisation levels (the
#   names of the copies GCC specialises differ between them).
# Run it again when the start-up figure of `make bench` grows after a change to what the
# window does when it starts. A name no longer in the program is ignored by the linker.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR..." >&2; exit 2; }
cd "$(dirname "$0")/.."
out=app/startup-order.txt
tmp=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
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
for build in "$@"; do
    cmake --build "$build" --target TestProgram >/dev/null
    # A copy in a folder of its own: its settings file starts afresh, as at a first start.
    mkdir -p "$tmp/run"
    cp "$build/app/TestProgram" "$tmp/run/TestProgram"
    (cd "$tmp/run" && exec valgrind --tool=callgrind --demangle=no --compress-strings=no \
        --callgrind-out-file="$tmp/callgrind.out" ./TestProgram) >/dev/null 2>&1 &
    pid=$!
    xdotool search --sync --onlyvisible --name '^DUnit$' >/dev/null
    sleep 3 # idle: the icon is set after the first frame
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    # Every function of the program itself that callgrind saw run, first seen first.
    awk -v program="$tmp/run/TestProgram" '
        /^ob=/ { inProgram = (substr($0, 4) == program) }
        /^fn=/ && inProgram { print substr($0, 4) }
    ' "$tmp/callgrind.out" >>"$tmp/names"
    rm -rf "$tmp/run" "$tmp/callgrind.out"
done
{
    echo "# The functions TestProgram runs from its launch to an idle window, placed together by"
    echo "# the linker. Written by scripts/startup-order.sh; do not edit by hand."
    awk '!seen[$0]++' "$tmp/names"
} >"$out"
echo "$(($(wc -l <"$out") - 2)) functions in $out"
