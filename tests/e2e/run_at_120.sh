#!/usr/bin/env bash
# At the design density: the runner window appears, a run of all tests started from the
# keyboard completes all green, and closing the window ends the program with exit code 0.
# Usage: run_at_120.sh PROGRAM XTOOL
PROGRAM=$1 XTOOL=$2
source "$(dirname "$0")/lib.sh"

start_runner 120

# (The Run button's icon shares the colour: a few pixels.)
[ "$(bar_length "$PASS_COLOUR")" -lt 30 ] || fail "the progress bar is filled before any run"
press "$RUNNER" F9
wait_bar "$PASS_COLOUR" "$FULL_BAR" || fail "the run did not complete all green"
[ "$(bar_length "$FAIL_COLOUR")" -eq 0 ] || fail "a failure colour after an all-green run"

close_window "$RUNNER"
wait_exit
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE, expected 0"
echo "PASS: run at 120 completed all green; exit code 0"
