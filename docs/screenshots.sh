#!/usr/bin/env bash
# Retakes the screenshots in docs/ from the real program on a virtual X server.
# Usage: docs/screenshots.sh [BUILD_DIR]   (default: build)
set -u
cd "$(dirname "$0")/.."
build=${1:-build}
PROGRAM=$build/app/TestProgram XTOOL=$build/tests/e2e/xtool
source tests/e2e/lib.sh

# shoot WINDOW FILE: the screen as X shows it, cut to the window.
shoot() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "docs/$2" ||
        fail "no screenshot of $2"
}

# The runner after a full run at the design density: all green.
start_runner 120
press "$RUNNER" F9
wait_bar "$PASS_COLOUR" "$FULL_BAR" || fail "the run at 120 did not complete"
shoot "$RUNNER" runner-120.png
close_window "$RUNNER"
wait_exit
stop_x

# At 96 and 144: the test form shown by TestFuncScale, then the runner with the density
# check's failure selected and its message in the pane.
for dpi in 96 144; do
    start_runner $dpi
    press "$RUNNER" F9
    form=$(wait_window '^Scaling test form$') || exit 1
    sleep 0.5
    shoot "$form" testform-shown-$dpi.png
    close_window "$form"
    wait_bar "$FAIL_COLOUR" "$FULL_BAR" || fail "the run at $dpi did not complete"
    sleep 0.3
    shoot "$RUNNER" runner-$dpi.png
    close_window "$RUNNER"
    wait_exit
    stop_x
done
# The everyday workflow at 96: after a run, a filter typed, times in the tree and the
# density check's failure, with its place in the source tree, selected below.
start_runner 96
press "$RUNNER" F9
form=$(wait_window '^Scaling test form$') || exit 1
close_window "$form"
wait_bar "$FAIL_COLOUR" "$FULL_BAR" || fail "the workflow run did not complete"
press "$RUNNER" ctrl+f
xdotool type --delay 40 "scale"
sleep 0.5
shoot "$RUNNER" runner-workflow-96.png
close_window "$RUNNER"
wait_exit
stop_x
# The Pictures pane after a run at 96 and 144: TestScaleLabel's form as the test left it,
# with its layout warning; at 144 with the overlay of bounds and constraints on.
for dpi in 96 144; do
    start_runner $dpi
    press "$RUNNER" F9
    form=$(wait_window '^Scaling test form$') || exit 1
    close_window "$form"
    wait_bar "$FAIL_COLOUR" "$FULL_BAR" || fail "the pictures run at $dpi did not complete"
    # The tree has the focus: from the root down to the sixth row, TestScaleLabel.
    press "$RUNNER" Home
    for _ in 1 2 3 4 5; do press "$RUNNER" Down; done
    if [ "$dpi" = 144 ]; then
        press "$RUNNER" Tab
        press "$RUNNER" space
    fi
    sleep 0.5
    shoot "$RUNNER" runner-pictures-$dpi.png
    close_window "$RUNNER"
    wait_exit
    stop_x
done
# At 192 on the screens people have: Help > Keyboard shortcuts on 1280x720, scrolling inside
# a box that fits; the Pictures pane maximised on 1920x1080, TestScaleLabel's form fitted
# whole.
start_x 192 1280x720
start_wm
start_program
RUNNER=$(wait_window '^DUnit$') || exit 1
press "$RUNNER" F1
keys=$(wait_window '^Keyboard shortcuts$') || exit 1
sleep 0.5
import -window root docs/keyboard-shortcuts-192.png || fail "no screenshot of the shortcuts"
press "$keys" Escape
wait_gone '^Keyboard shortcuts$'
close_window "$RUNNER"
wait_exit
stop_x
start_x 192 1920x1080
start_wm
start_program
RUNNER=$(wait_window '^DUnit$') || exit 1
# Maximised as a user does under openbox: a double click on the title bar.
info=$(xwininfo -id "$RUNNER")
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
w=$(sed -n 's/^ *Width: *//p' <<<"$info")
xdotool mousemove $((x + w / 2)) $((y - 10)) click --repeat 2 --delay 100 1
sleep 1
press "$RUNNER" F9
form=$(wait_window '^Scaling test form$') || exit 1
close_window "$form"
wait_bar "$FAIL_COLOUR" 1000 || fail "the pictures run at 192 did not complete"
press "$RUNNER" Home
for _ in 1 2 3 4 5; do press "$RUNNER" Down; done
sleep 0.5
import -window root docs/runner-pictures-192.png || fail "no screenshot of the pictures at 192"
# Then Run at all densities (the console program beside the window): a tab per density,
# this screen's on view and marked, with the overlay.
cp "$build/app/TestProgramConsole" "$E2E_TMP/bin/"
press "$RUNNER" ctrl+F9
wait_window ' at 96, 120, 144 and 192 [dp]pi$' 120 >/dev/null || exit 1
press "$RUNNER" Home
for _ in 1 2 3 4 5; do press "$RUNNER" Down; done
press "$RUNNER" Tab
press "$RUNNER" space
sleep 0.5
import -window root docs/runner-density-pictures-192.png || fail "no screenshot at 192"
close_window "$RUNNER"
wait_exit
stop_x
echo "screenshots written to docs/"
