#!/usr/bin/env bash
# Starts the program on the current X display, or explains why it cannot.
set -u
program="$1"
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    echo "No X display is available to show the test runner; start one (for example: xvfb-run make run) and try again." >&2
    exit 2
fi
exec "$program"
