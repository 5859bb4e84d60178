#!/usr/bin/env bash
# Retakes the picture in README's "Check your own forms": the one HTML report of the example
# forms in docs/forms at 96 and 144 pixels per inch, as headless Chromium renders it.
# Usage: docs/forms-report.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
"$build/app/TestProgramConsole" --forms=docs/forms --densities=96,144 --filter='Forms.*' \
    --brief --html="$work/forms.html" >/dev/null || true
browser=$(command -v chromium-headless-shell || command -v chromium)
"$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/profile" \
    --window-size=1100,1700 --screenshot=docs/report-forms.png "file://$work/forms.html" 2>/dev/null
