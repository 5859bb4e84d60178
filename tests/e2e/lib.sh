# Shared steps of the end-to-end checks: an X server of their own, the real program on it,
# bounded waits, and cleanup of everything they started, pass or fail.
# Needs: PROGRAM (the executable), XTOOL (the helper in this folder).

set -u
E2E_TMP=$(mktemp -d)
XVFB_PID=""
PROGRAM_PID=""
WM_PID=""

cleanup() {
    [ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2>/dev/null
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$E2E_TMP"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$E2E_TMP/program.log" ]; then
        echo "--- the program's output:" >&2
        cat "$E2E_TMP/program.log" >&2
    fi
    if [ -n "${DISPLAY:-}" ]; then
        import -window root "$E2E_TMP/failure.png" 2>/dev/null &&
            cp "$E2E_TMP/failure.png" "${E2E_ARTIFACTS:-/tmp}/e2e-failure-$$.png" &&
            echo "screenshot: ${E2E_ARTIFACTS:-/tmp}/e2e-failure-$$.png" >&2
    fi
    exit 1
}

# start_x DPI [WIDTHxHEIGHT]: a fresh Xvfb on a free display, its Xft.dpi set to DPI.
# -noreset keeps the resource database when the last client disconnects.
start_x() {
    local dpi=$1 size=${2:-1280x1024} fifo="$E2E_TMP/displayfd"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${size}x24" 3>"$fifo" 2>/dev/null &
    XVFB_PID=$!
    local number
    read -r -t 20 number <"$fifo" || fail "Xvfb did not start"
    export DISPLAY=":$number"
    echo "Xft.dpi: $dpi" | xrdb -nocpp -merge || fail "cannot set Xft.dpi"
}

# start_program: the real executable, from a copy in a folder of its own so that its
# settings file does not leak between checks.
start_program() {
    mkdir -p "$E2E_TMP/bin"
    cp "$PROGRAM" "$E2E_TMP/bin/TestProgram"
    (cd "$E2E_TMP/bin" && exec ./TestProgram) >"$E2E_TMP/program.log" 2>&1 &
    PROGRAM_PID=$!
}

# wait_window NAME [SECONDS]: prints the id of a visible window whose title matches NAME.
# Called as $(wait_window …) it fails in a subshell: follow it with `|| exit 1`.
wait_window() {
    local name=$1 limit=${2:-20} id
    for _ in $(seq $((limit * 10))); do
        id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the program ended while waiting for '$name'"
        sleep 0.1
    done
    fail "no window '$name' within ${limit}s"
}

# wait_gone NAME [SECONDS]: waits until no visible window matches NAME.
wait_gone() {
    local name=$1 limit=${2:-20}
    for _ in $(seq $((limit * 10))); do
        xdotool search --onlyvisible --name "$name" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "window '$name' still there after ${limit}s"
}

# press WINDOW KEY: gives WINDOW the input focus and types KEY into it.
press() {
    timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    xdotool key --clearmodifiers "$2"
}

# close_window WINDOW: as the close box does.
close_window() {
    "$XTOOL" close "$1" || fail "could not send the close request"
}

# wait_exit [SECONDS]: waits for the program to end and sets EXIT_CODE. Not to be called
# in a subshell: only this shell can collect its child's exit code.
wait_exit() {
    local limit=${1:-20}
    for _ in $(seq $((limit * 10))); do
        if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
            wait "$PROGRAM_PID"
            EXIT_CODE=$?
            PROGRAM_PID=""
            return 0
        fi
        sleep 0.1
    done
    fail "the program did not end within ${limit}s"
}

# bar_length COLOUR: the longest horizontal run of COLOUR (RRGGBB) on the screen now.
bar_length() {
    import -window root "$E2E_TMP/screen.png" || fail "no screenshot"
    "$XTOOL" run "$E2E_TMP/screen.png" "$1"
}

# The runner's progress bar colours (solid fills).
PASS_COLOUR=2E9E44
FAIL_COLOUR=D0312D

# window_width WINDOW
window_width() {
    xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'
}

# wait_bar COLOUR LENGTH [SECONDS]: waits until the progress bar shows at least LENGTH
# pixels of COLOUR.
wait_bar() {
    local colour=$1 length=$2 limit=${3:-20}
    for _ in $(seq $((limit * 4))); do
        [ "$(bar_length "$colour")" -ge "$length" ] && return 0
        sleep 0.25
    done
    return 1
}

# start_runner DPI: an X server at DPI and the program on it, waiting for the runner window.
# Sets RUNNER (its id) and FULL_BAR (the length of the progress bar once a run is done).
# Not to be called in a subshell.
start_runner() {
    start_x "$1"
    start_program
    RUNNER=$(wait_window '^DUnit$') || exit 1
    FULL_BAR=$(($(window_width "$RUNNER") - 40))
}

# start_wm: openbox on this check's X server, a window manager that frames windows with a
# title bar, waiting until it has taken over.
start_wm() {
    openbox --sm-disable >"$E2E_TMP/wm.log" 2>&1 &
    WM_PID=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    fail "openbox did not start"
}

# stop_x: ends this check's X server, so that start_runner can begin afresh (with no
# settings left by the last program).
stop_x() {
    if [ -n "$WM_PID" ]; then
        kill "$WM_PID"
        wait "$WM_PID" 2>/dev/null
        WM_PID=""
    fi
    kill "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
    rm -f "$E2E_TMP/displayfd" "$E2E_TMP/bin/dunit.ini"
}

# frame_of WINDOW: "left top right bottom down" of its frame on the root window (down: the
# frame's height above and below the window), or nothing while the window manager has not
# framed it.
frame_of() {
    local extents info x y w h l r t b
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$extents" ] || return 0
    IFS=, read -r l r t b <<<"$extents"
    info=$(xwininfo -id "$1") || return 0
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/^ *Width: *//p' <<<"$info")
    h=$(sed -n 's/^ *Height: *//p' <<<"$info")
    echo "$((x - l)) $((y - t)) $((x + w + r)) $((y + h + b)) $((t + b))"
}

# check_frame WINDOW WHAT: waits (bounded) until the window's frame lies within the screen of
# SCREEN_W x SCREEN_H.
check_frame() {
    local frame="" left top right bottom
    for _ in $(seq 50); do
        frame=$(frame_of "$1")
        if [ -n "$frame" ]; then
            read -r left top right bottom _ <<<"$frame"
            if [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le "$SCREEN_W" ] &&
                [ "$bottom" -le "$SCREEN_H" ]; then
                echo "ok: $2: frame $left $top $right $bottom"
                return 0
            fi
        fi
        sleep 0.1
    done
    fail "$2: the frame (left top right bottom: ${frame:-unknown}) is not within ${SCREEN_W}x${SCREEN_H}"
}
