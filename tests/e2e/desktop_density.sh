#!/usr/bin/env bash
# The density comes from every source a desktop uses, and only once: on X11 from Xft.dpi
# with Qt's scale variables folded in (a run at 120 made of Xft.dpi 60 × QT_SCALE_FACTOR 2 is
# all green, and the window is not doubled as well); on Wayland from the output's scale
# (weston, headless, at scale 2), drawn sharp: Qt hands the compositor buffers at scale 2 the
# size of the window at 192 on X11, not an enlarged 96 one; and on a small output the window
# leaves room for the compositor's panel, of which Wayland tells a client nothing.
# Usage: desktop_density.sh PROGRAM XTOOL CONSOLE
PROGRAM=$1 XTOOL=$2 CONSOLE=$3
source "$(dirname "$0")/lib.sh"

WESTON_PID=""
stop_weston() {
    [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null
    cleanup
}
trap stop_weston EXIT

# run_window_at XFT_DPI [VARIABLE=VALUE...]: the program on this X server with Xft.dpi and
# the variables given, from a fresh folder (no settings of an earlier start); sets RUNNER.
run_window_at() {
    local dpi=$1
    shift
    echo "Xft.dpi: $dpi" | xrdb -nocpp -merge || fail "cannot set Xft.dpi"
    rm -rf "$E2E_TMP/bin"
    mkdir -p "$E2E_TMP/bin"
    cp "$PROGRAM" "$E2E_TMP/bin/TestProgram"
    (cd "$E2E_TMP/bin" && exec env "$@" ./TestProgram) >"$E2E_TMP/program.log" 2>&1 &
    PROGRAM_PID=$!
    RUNNER=$(wait_window '^DUnit$') || exit 1
    FULL_BAR=$(($(window_width "$RUNNER") - 40))
}

end_window() {
    close_window "$RUNNER"
    wait_exit
    [ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE, expected 0"
}

# A screen large enough that no size is fitted to it.
start_x 96 3840x2160

# Qt's variables make 120 out of other densities: the run is all green, no form shown.
for setting in "60 QT_SCALE_FACTOR=2" "96 QT_SCREEN_SCALE_FACTORS=1.25" \
    "96 QT_SCREEN_SCALE_FACTORS=screen=1.25;other=3" "240 QT_SCREEN_SCALE_FACTORS=0.5"; do
    # shellcheck disable=SC2086
    run_window_at $setting
    press "$RUNNER" F9
    wait_bar "$PASS_COLOUR" "$FULL_BAR" || fail "not a run at 120 with Xft.dpi $setting"
    [ "$(bar_length "$FAIL_COLOUR")" -eq 0 ] || fail "a failure with Xft.dpi $setting"
    end_window
done

# The same window at 192 whichever way it is asked for: Qt scales nothing itself.
run_window_at 192
width_192=$(window_width "$RUNNER")
end_window
for setting in "96 QT_SCALE_FACTOR=2" "96 QT_SCREEN_SCALE_FACTORS=2"; do
    # shellcheck disable=SC2086
    run_window_at $setting
    width=$(window_width "$RUNNER")
    [ "$width" -eq "$width_192" ] ||
        fail "the window is $width wide with Xft.dpi $setting, $width_192 at Xft.dpi 192"
    end_window
done

# Wayland at 200 %: compositors of their own, with a private runtime folder.
export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY

# start_weston NAME WIDTHxHEIGHT: a headless weston at scale 2 on a logical output of that
# size, as WAYLAND_DISPLAY.
start_weston() {
    local name=$1 width=${2%x*} height=${2#*x}
    [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null
    weston --backend=headless-backend.so --width="$width" --height="$height" --scale=2 \
        --socket="$name" --idle-time=0 >"$E2E_TMP/weston.log" 2>&1 &
    WESTON_PID=$!
    for _ in $(seq 100); do
        [ -S "$XDG_RUNTIME_DIR/$name" ] && break
        kill -0 "$WESTON_PID" 2>/dev/null || fail "weston did not start: $(cat "$E2E_TMP/weston.log")"
        sleep 0.1
    done
    [ -S "$XDG_RUNTIME_DIR/$name" ] || fail "weston made no socket"
    export WAYLAND_DISPLAY=$name
}

# run_on_wayland: the window on this compositor until it has drawn, its requests logged;
# sets BUFFER_WIDTH (its widest buffer) and WINDOW_HEIGHT (its tallest frame, in the
# output's logical pixels).
run_on_wayland() {
    rm -rf "$E2E_TMP/bin"
    mkdir -p "$E2E_TMP/bin"
    cp "$PROGRAM" "$E2E_TMP/bin/TestProgram"
    (cd "$E2E_TMP/bin" && exec env QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client ./TestProgram) \
        >"$E2E_TMP/wayland.log" 2>&1 &
    PROGRAM_PID=$!
    BUFFER_WIDTH=""
    for _ in $(seq 200); do
        BUFFER_WIDTH=$(sed -n 's/.*create_buffer(new id [^,]*, [0-9]*, \([0-9]*\), [0-9]*,.*/\1/p' \
            "$E2E_TMP/wayland.log" | sort -n | tail -n 1)
        [ -n "$BUFFER_WIDTH" ] && [ "$BUFFER_WIDTH" -ge 200 ] && break
        kill -0 "$PROGRAM_PID" 2>/dev/null ||
            fail "the program ended on Wayland: $(tail -5 "$E2E_TMP/wayland.log")"
        sleep 0.1
    done
    grep -q 'set_buffer_scale(2)' "$E2E_TMP/wayland.log" ||
        fail "the window's buffers are not given at the output's scale 2"
    WINDOW_HEIGHT=$(sed -n 's/.*set_window_geometry([0-9]*, [0-9]*, [0-9]*, \([0-9]*\)).*/\1/p' \
        "$E2E_TMP/wayland.log" | sort -n | tail -n 1)
    kill "$PROGRAM_PID"
    wait "$PROGRAM_PID" 2>/dev/null
    PROGRAM_PID=""
}

start_weston wayland-large 1920x1080
console_on_wayland() {
    env QT_QPA_PLATFORM=wayland "$@" "$CONSOLE" --brief 2>&1
}
console_on_wayland | grep -q "not 192 DPI" ||
    fail "the console on Wayland at scale 2 did not run at 192: $(console_on_wayland)"
console_on_wayland QT_SCALE_FACTOR=0.625 | grep -q "^OK: 8 tests, 8 passed" ||
    fail "Wayland's scale 2 × QT_SCALE_FACTOR 0.625 is not 120: $(console_on_wayland QT_SCALE_FACTOR=0.625)"

# The window: laid out at 192 in the compositor's pixels, given to it at scale 2. Its own
# decorations add a few pixels; an enlarged 96 window would be half as wide.
run_on_wayland
[ -n "$BUFFER_WIDTH" ] && [ "$BUFFER_WIDTH" -ge "$width_192" ] &&
    [ "$BUFFER_WIDTH" -le $((width_192 + 64)) ] ||
    fail "the window's buffer is ${BUFFER_WIDTH:-no} pixels wide on Wayland, $width_192 at 192 on X11"

# Wayland tells no work area: on a 1280x720 output the window, decorations and all, leaves
# room for weston's panel (32 logical pixels), so that its status bar is not under it.
start_weston wayland-small 1280x720
run_on_wayland
[ -n "$WINDOW_HEIGHT" ] && [ "$WINDOW_HEIGHT" -le $((720 - 32)) ] ||
    fail "the window is ${WINDOW_HEIGHT:-no} logical pixels tall on a 720 output with a 32-pixel panel"
echo "PASS: the density from Xft.dpi and Qt's variables on X11 and the output's scale on Wayland"
