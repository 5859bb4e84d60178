#!/usr/bin/env bash
# At 192 pixels per inch under a real window manager (openbox), on a 1280x720 and a
# 1920x1080 screen: the runner's whole frame is on the screen and so is its smallest size
# (its status bar is never pushed off), and so is the frame of every dialog it opens (Help ›
# Keyboard shortcuts, Help › About, Options › Editor command… and Densities…, Save results
# as…, Save report…). On 1920x1080, maximised after Run at all densities, the Pictures pane
# shows TestScaleLabel's form at 192 whole: the part of the screen the overlay changes (the
# form's bounds are its outer edge) has the form's proportions.
# Usage: fit_at_192.sh PROGRAM XTOOL CONSOLE
PROGRAM=$1 XTOOL=$2 CONSOLE=$3
source "$(dirname "$0")/lib.sh"

# check_smallest WINDOW WHAT: the smallest size the window accepts, with its frame, fits
# the screen's height, so the window manager never has to push its bottom off.
check_smallest() {
    local least down
    least=$(xprop -id "$1" WM_NORMAL_HINTS | sed -n 's/.*minimum size: *[0-9]* by \([0-9]*\).*/\1/p')
    [ -n "$least" ] || fail "$2: no minimum size"
    read -r _ _ _ _ down <<<"$(frame_of "$1")"
    [ $((least + down)) -le "$SCREEN_H" ] ||
        fail "$2: its smallest height, $least px and a $down px frame, is taller than $SCREEN_H"
    echo "ok: $2: smallest height $least px"
}

# dialog KEYS TITLE: opens a dialog from the runner, checks its frame, closes it.
dialog() {
    local keys=$1 title=$2 id
    for key in $keys; do press "$RUNNER" "$key"; done
    id=$(wait_window "$title") || exit 1
    check_frame "$id" "$title at $SCREEN"
    press "$id" Escape
    wait_gone "$title"
}

# maximise WINDOW: a double click on its title bar, as a user maximises under openbox.
maximise() {
    local info x y w
    info=$(xwininfo -id "$1")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/^ *Width: *//p' <<<"$info")
    xdotool mousemove $((x + w / 2)) $((y - 10)) click --repeat 2 --delay 100 1
    for _ in $(seq 50); do
        xprop -id "$1" _NET_WM_STATE | grep -q MAXIMIZED_HORZ && return 0
        sleep 0.1
    done
    fail "the runner could not be maximised"
}

# picture_box BEFORE AFTER: "width height left top" of the largest part of the screen that
# changed between two screenshots.
picture_box() {
    convert "$1" "$2" -compose difference -composite -colorspace gray -threshold 0 \
        -define connected-components:verbose=true -connected-components 8 null: |
        awk '$NF == "gray(255)" || $NF == "srgb(255,255,255)" { split($2, g, /[x+]/);
             if (g[1] * g[2] > best) { best = g[1] * g[2]; box = g[1] " " g[2] " " g[3] " " g[4] } }
             END { print box }'
}

mkdir -p "$E2E_TMP/bin"
cp "$CONSOLE" "$E2E_TMP/bin/TestProgramConsole"
for SCREEN in 1280x720 1920x1080; do
    SCREEN_W=${SCREEN%x*} SCREEN_H=${SCREEN#*x}
    start_x 192 "$SCREEN"
    start_wm
    start_program
    RUNNER=$(wait_window '^DUnit$') || exit 1
    check_frame "$RUNNER" "the runner at $SCREEN"
    check_smallest "$RUNNER" "the runner at $SCREEN"
    dialog F1 'Keyboard shortcuts'
    dialog "alt+h a" '^About '
    dialog "alt+o e" '^Editor command$'
    dialog "alt+o d" '^Densities$'
    press "$RUNNER" F9
    form=$(wait_window '^Scaling test form$') || exit 1
    check_frame "$form" "the test form at $SCREEN"
    close_window "$form"
    wait_window '^DUnit — ' >/dev/null || exit 1
    dialog ctrl+shift+s '^Save results as$'
    dialog ctrl+shift+h '^Save report$'
    check_frame "$RUNNER" "the runner after a run at $SCREEN"
    if [ "$SCREEN" = 1920x1080 ]; then
        maximise "$RUNNER"
        press "$RUNNER" ctrl+F9
        wait_window ' at 96, 120, 144 and 192 [dp]pi$' 120 >/dev/null || exit 1
        # TestScaleLabel, the sixth row; its pictures at this screen's density first.
        press "$RUNNER" Home
        for _ in 1 2 3 4 5; do press "$RUNNER" Down; done
        press "$RUNNER" Tab # to the Overlay toggle
        sleep 0.5
        import -window root "$E2E_TMP/plain.png" || fail "no screenshot"
        press "$RUNNER" space
        sleep 0.5
        import -window root "$E2E_TMP/overlay.png" || fail "no screenshot"
        read -r width height left top <<<"$(picture_box "$E2E_TMP/plain.png" "$E2E_TMP/overlay.png")"
        [ -n "${width:-}" ] || fail "the overlay changed nothing on the screen"
        # The form as the console program pictures it at 192.
        "$CONSOLE" --density=192 --pictures="$E2E_TMP/pictures" \
            --test=TTestUnitAppl.TestScaleLabel >/dev/null 2>&1
        read -r form_w form_h <<<"$(identify -format '%w %h' \
            "$E2E_TMP/pictures/TTestUnitAppl.TestScaleLabel@192.png")"
        [ -n "${form_h:-}" ] || fail "no picture of the form at 192 to compare with"
        # Proportions within 3 % (the scaled edge may blend into a pixel more or less).
        awk -v w="$width" -v h="$height" -v fw="$form_w" -v fh="$form_h" \
            'BEGIN { r = (w / h) / (fw / fh); exit !(r > 0.97 && r < 1.03 && w >= fw / 4) }' ||
            fail "the pane shows ${width}x$height px of the ${form_w}x$form_h form: not all of it"
        [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ $((left + width)) -le "$SCREEN_W" ] &&
            [ $((top + height)) -le "$SCREEN_H" ] || fail "the picture is not on the screen"
        echo "ok: the ${form_w}x$form_h form shows whole, ${width}x$height px, maximised at $SCREEN"
    fi
    close_window "$RUNNER"
    wait_exit 60
    [ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE at $SCREEN"
    stop_x
done
echo "PASS: at 192 on 1280x720 and 1920x1080 every frame is on the screen; maximised, the Pictures pane shows the whole form"
