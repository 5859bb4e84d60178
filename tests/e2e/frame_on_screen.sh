#!/usr/bin/env bash
# Under a real window manager (openbox) on a 1600x1000 screen, at 96, 120 and 144 pixels
# per inch: the runner window's whole frame, title bar included, is on the screen when it
# opens fresh, when its saved placement is restored, and when a placement saved at another
# density is rescaled. The frame is read from the window manager (_NET_FRAME_EXTENTS).
# Usage: frame_on_screen.sh PROGRAM XTOOL
PROGRAM=$1 XTOOL=$2
source "$(dirname "$0")/lib.sh"

SCREEN_W=1600 SCREEN_H=1000

# open_and_check WHAT: starts the program, checks its frame, closes it (which saves).
open_and_check() {
    start_program
    RUNNER=$(wait_window '^DUnit$') || exit 1
    check_frame "$RUNNER" "$1"
    close_window "$RUNNER"
    wait_exit
    [ "$EXIT_CODE" -eq 0 ] || fail "$1: exit code $EXIT_CODE"
}

for dpi in 96 120 144; do
    start_x "$dpi" ${SCREEN_W}x${SCREEN_H}
    start_wm
    open_and_check "fresh at $dpi"
    open_and_check "restored at $dpi"
    [ "$dpi" -eq 96 ] && cp "$E2E_TMP/bin/dunit.ini" "$E2E_TMP/saved-at-96.ini"
    stop_x
done

# Saved at 96 and opened at 120 and 144: carried to the density, and still on the screen.
for dpi in 120 144; do
    start_x "$dpi" ${SCREEN_W}x${SCREEN_H}
    start_wm
    cp "$E2E_TMP/saved-at-96.ini" "$E2E_TMP/bin/dunit.ini"
    open_and_check "saved at 96, opened at $dpi"
    stop_x
done

# A placement that filled the whole screen at 96, opened at 144.
start_x 144 ${SCREEN_W}x${SCREEN_H}
start_wm
mkdir -p "$E2E_TMP/bin"
printf '[GUITestRunner Config]\nPixelsPerInch=96\nLeft=0\nTop=0\nWidth=1600\nHeight=1000\n' \
    >"$E2E_TMP/bin/dunit.ini"
open_and_check "the whole screen at 96, opened at 144"
echo "PASS: the frame is on the screen at 96, 120 and 144, fresh, restored and rescaled"
