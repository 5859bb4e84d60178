#!/usr/bin/env bash
# reader.sh on|off COMMAND [ARGS...]: runs COMMAND as the window runs beside a screen reader
# (on): on an X server of its own (xcb), with a session bus of its own, whose accessibility
# bus the program's Qt starts, and a client listening there for a reader's events. Off: the
# same X server and bus with accessibility off and no client, the figures to set beside.
set -euo pipefail
mode=${1:?usage: reader.sh on|off COMMAND [ARGS...]}
shift
if [ -z "${BENCH_READER_SESSION:-}" ]; then
    # The registry says it runs on standard output: not one of the command's figures.
    BENCH_READER_SESSION=1 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        dbus-run-session -- bash "$0" "$mode" "$@" 2>/dev/null | grep -v "SpiRegistry"
    exit "${PIPESTATUS[0]}"
fi
export QT_QPA_PLATFORM=xcb
if [ "$mode" = on ]; then
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    fifo=$(mktemp -u) && mkfifo "$fifo"
    /usr/bin/python3 "$(dirname "$0")/reader_listener.py" >"$fifo" 2>/dev/null &
    listener=$!
    trap 'kill $listener 2>/dev/null; rm -f "$fifo"' EXIT
    read -r -t 20 ready <"$fifo" && [ "$ready" = listening ] ||
        { echo "no reader listening" >&2; exit 1; }
fi
"$@"
