#!/usr/bin/env bash
# The runner through a real accessibility client (pyatspi on the AT-SPI bus, as a screen
# reader reads it) at 96 and 144 pixels per inch, where TestDsgnVsRtmPPI fails: once
# through AT-SPI alone, once from the keyboard alone (xdotool), each step checked by what
# AT-SPI reports. Each pass has a session bus of its own, started once its X server is up:
# the bus starts the accessibility bus and its registry when the program first asks for
# them, with that display (the registry types the keys a client sends), and they end with it.
# Usage: accessibility.sh PROGRAM XTOOL
PROGRAM=$1 XTOOL=$2
source "$(dirname "$0")/lib.sh"
CLIENT="$(dirname "$0")/accessibility.py"

if [ "${3:-}" = pass ]; then
    # One pass inside its session bus, on the X server the outer script started.
    dpi=$4 mode=$5
    # Qt offers its accessibility interfaces without asking the desktop whether a reader runs.
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    start_program
    RUNNER=$(wait_window '^DUnit$') || exit 1
    RUNNER_WINDOW=$RUNNER timeout 60 /usr/bin/python3 "$CLIENT" "$mode" "$dpi" ||
        fail "the $mode pass at $dpi ppi"
    close_window "$RUNNER"
    wait_exit
    [ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE after the $mode pass at $dpi ppi"
    ! grep -n "QAccessible" "$E2E_TMP/program.log" || fail "Qt's accessibility warned"
    exit 0
fi

for dpi in 96 144; do
    for mode in atspi keyboard; do
        start_x "$dpi"
        dbus-run-session -- bash "$0" "$PROGRAM" "$XTOOL" pass "$dpi" "$mode" 2>&1 |
            grep -v "dbus-daemon\|SpiRegistry daemon"
        [ "${PIPESTATUS[0]}" -eq 0 ] || exit 1
        stop_x
    done
done
echo "PASS: through AT-SPI and from the keyboard at 96 and 144 ppi: TestDsgnVsRtmPPI failed, its message, the counters"
