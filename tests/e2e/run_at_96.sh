#!/usr/bin/env bash
# At 96 pixels per inch: a run shows the test form as a modal window on top of the runner;
# the run waits for it, closing it lets the run finish (in red: the density check fails),
# and closing the runner ends the program with exit code 0.
# Usage: run_at_96.sh PROGRAM XTOOL
PROGRAM=$1 XTOOL=$2
source "$(dirname "$0")/lib.sh"

start_runner 96

press "$RUNNER" F9
form=$(wait_window '^Scaling test form$') || exit 1
wait_bar "$FAIL_COLOUR" 1 10 || fail "the density check's failure is not shown while the form is up"
waiting=$(bar_length "$FAIL_COLOUR")
[ "$waiting" -lt "$FULL_BAR" ] || fail "the run finished before the test form was closed"
[ "$(( $("$XTOOL" top) ))" -eq "$form" ] || fail "the test form is not the topmost window"

close_window "$form"
wait_gone '^Scaling test form$'
wait_bar "$FAIL_COLOUR" "$FULL_BAR" || fail "the run did not finish after the form closed"

close_window "$RUNNER"
wait_exit
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE, expected 0"
echo "PASS: run at 96 showed the test form modally, finished after it closed; exit code 0"
