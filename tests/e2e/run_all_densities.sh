#!/usr/bin/env bash
# Run > Run at all densities (Ctrl+F9) in the real program with the real console program
# beside it: the run goes in the background, and the window ends showing every density's
# outcome: the density check fails everywhere but at the design density, 120, so the title
# counts 3 failures at 96, 120, 144 and 192 ppi and the progress bar is full and red. Then
# the Pictures pane shows the forms the densities' runs pictured: TestScaleLabel's, with the
# overlay's blue bounds.
# Usage: run_all_densities.sh PROGRAM XTOOL CONSOLE [SCREENSHOT [PICTURES_SCREENSHOT]]
# DPI (default 96) is the X server's density; SCREENSHOT, when given, is where the window's
# picture goes once the run has ended, PICTURES_SCREENSHOT where it goes with the pictures
# shown (the README's pictures are made so).
PROGRAM=$1 XTOOL=$2 CONSOLE=$3 SCREENSHOT=${4:-} PICTURES_SCREENSHOT=${5:-}
source "$(dirname "$0")/lib.sh"

start_x "${DPI:-96}" 1920x1200
start_wm
# The window finds the console program beside its own executable, as installed.
mkdir -p "$E2E_TMP/bin"
cp "$CONSOLE" "$E2E_TMP/bin/TestProgramConsole"
start_program
RUNNER=$(wait_window '^DUnit$') || exit 1
FULL_BAR=$(($(window_width "$RUNNER") - 40))

press "$RUNNER" ctrl+F9
wait_window ' at 96, 120, 144 and 192 ppi$' 120 >/dev/null || exit 1
title=$(xdotool getwindowname "$RUNNER")
[ "$title" = "DUnit — 3 failures at 96, 120, 144 and 192 ppi" ] ||
    fail "the title is '$title', not the outcome of the run at all densities"
wait_bar "$FAIL_COLOUR" "$FULL_BAR" 10 || fail "the progress bar is not full and red"
if [ -n "$SCREENSHOT" ]; then
    sleep 0.5 # the last repaint
    import -window "$RUNNER" "$SCREENSHOT" || fail "no screenshot of the window"
fi

# The tree has the focus: from the root down to the sixth row, TestScaleLabel; Tab to the
# pane's Overlay toggle and on. Its form is 416 pixels wide at 96: most of its top edge shows.
[ "$(bar_length 1F5FBF)" -lt 100 ] || fail "overlay bounds on the screen before any were asked for"
press "$RUNNER" Home
for _ in 1 2 3 4 5; do press "$RUNNER" Down; done
# At 100 % (Ctrl+0), where the overlay's lines are the solid colour drawn, not scaled down.
press "$RUNNER" ctrl+0
press "$RUNNER" Tab
press "$RUNNER" space
sleep 0.5
bounds=$(bar_length 1F5FBF)
[ "$bounds" -ge 200 ] || fail "no picture with its overlay in the Pictures pane (a bound of $bounds px)"
if [ -n "$PICTURES_SCREENSHOT" ]; then
    press "$RUNNER" ctrl+0 # back to the whole form, fitted to the pane
    sleep 0.5
    import -window "$RUNNER" "$PICTURES_SCREENSHOT" || fail "no screenshot of the pictures"
fi

close_window "$RUNNER"
wait_exit
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE, expected 0"
echo "PASS: Ctrl+F9 ran every test at 96, 120, 144 and 192 ppi; 3 failures, as the design density says; the pane shows the pictures"
