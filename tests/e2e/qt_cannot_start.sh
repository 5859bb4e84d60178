#!/usr/bin/env bash
# With no display named at all, and when Qt cannot start (no plugin of the name
# QT_QPA_PLATFORM gives, no X server at DISPLAY), both programs say so in one sentence with the remedy and end with exit code 2,
# touching no file they were told to write. Closed standard streams change none of that.
# Usage: qt_cannot_start.sh PROGRAM CONSOLE_PROGRAM
set -u
PROGRAM=$1
CONSOLE=$2
folder=$(mktemp -d)
XDG_RUNTIME_DIR=$(mktemp -d) # private, as Qt wants it, so that it says nothing
export XDG_RUNTIME_DIR
trap 'rm -rf "$folder" "$XDG_RUNTIME_DIR"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    echo "--- the program's output:" >&2
    echo "$output" >&2
    failures=$((failures + 1))
}
# A display number no X server answers at.
display=1999
while [ -e /tmp/.X11-unix/X$display ]; do display=$((display - 1)); done

# check WHAT EXPECTED-WORDS... -- COMMAND...: exit code 2, one line holding each word.
check() {
    local what=$1
    shift
    local words=()
    while [ "$1" != "--" ]; do words+=("$1"); shift; done
    shift
    output=$("$@" 2>&1 </dev/null)
    local code=$?
    [ "$code" -eq 2 ] || fail "$what: exit code $code, expected 2"
    [ "$(printf '%s\n' "$output" | wc -l)" -eq 1 ] || fail "$what: expected one line"
    for word in "${words[@]}"; do
        grep -qF -- "$word" <<<"$output" || fail "$what: does not say \"$word\""
    done
    [ -z "$(ls -A "$folder")" ] || fail "$what: left $(ls -A "$folder")"
}

check "window, no display named" 'needs a graphical display' xvfb-run -- \
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PROGRAM"
for program in "$PROGRAM" "$CONSOLE"; do
    name=$(basename "$program")
    files=(TEST_SHARD_STATUS_FILE="$folder/status" XML_OUTPUT_FILE="$folder/report.xml")
    check "$name, no such plugin" '"nonsense"' QT_QPA_PLATFORM 'leave it unset.' -- \
        env "${files[@]}" QT_QPA_PLATFORM=nonsense "$program"
    check "$name, no X server" "DISPLAY=\":$display\"" xvfb-run -- \
        env "${files[@]}" QT_QPA_PLATFORM=xcb DISPLAY=":$display" "$program"
done
check "window, Qt's own choice of platform" "DISPLAY=\":$display\"" xvfb-run -- \
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=":$display" "$PROGRAM"
check "console, --xml given" '"nonsense"' -- \
    env QT_QPA_PLATFORM=nonsense "$CONSOLE" --xml="$folder/given/report.xml"

# Standard input and output closed: nothing the program opens takes their place.
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PROGRAM" 2>&1 <&- >&-)
code=$?
[ "$code" -eq 2 ] || fail "window, streams closed: exit code $code, expected 2"
(cd "$folder" && env -u QT_QPA_PLATFORM "$CONSOLE" --density=120 --xml=report.xml <&- >&-)
code=$?
output=$(cat "$folder/report.xml")
[ "$code" -eq 0 ] || fail "console, standard output closed: exit code $code, expected 0"
[ "$(head -c 5 "$folder/report.xml")" = "<?xml" ] || fail "the report does not start as XML"
! grep -q -e '^PASS' -e '^OK:' "$folder/report.xml" || fail "console lines in the report"
[ "$(tail -n 1 "$folder/report.xml")" = "</testsuites>" ] || fail "the report is not whole"
[ "$(ls -A "$folder")" = "report.xml" ] || fail "left $(ls -A "$folder")"

[ "$failures" -eq 0 ] || exit 1
echo "PASS: with no display or a Qt that cannot start, both programs refused to start in one sentence with exit code 2 and left nothing"
