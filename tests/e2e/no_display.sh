#!/usr/bin/env bash
# With no display named at all, the real program says in one sentence what it needs and
# how to get it, and ends with exit code 2 instead of aborting inside Qt.
# Usage: no_display.sh PROGRAM
set -u
PROGRAM=$1
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PROGRAM" 2>&1 </dev/null)
code=$?
fail() {
    echo "FAIL: $*" >&2
    echo "--- the program's output:" >&2
    echo "$output" >&2
    exit 1
}
[ "$code" -eq 2 ] || fail "exit code $code, expected 2"
[ "$(printf '%s\n' "$output" | wc -l)" -eq 1 ] || fail "expected one line"
grep -q 'needs a graphical display' <<<"$output" || fail "does not say it needs a display"
grep -q 'xvfb-run' <<<"$output" || fail "does not say how to get one"
echo "PASS: without a display the program explained itself and ended with exit code 2"
