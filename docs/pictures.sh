#!/usr/bin/env bash
# Retakes the pictures in README's "Pictures of forms": the HTML report of a console run at
# 144 pixels per inch and the one report of a run at 96, 120, 144 and 192 as headless
# Chromium renders them, and the overlay of TestScaleLabel's form at 96 as the console run
# writes it.
# Usage: docs/pictures.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
"$build/app/TestProgramConsole" --density=144 --brief --html="$work/report.html" >/dev/null || true
"$build/app/TestProgramConsole" --density=96 --brief --pictures="$work/pictures" >/dev/null || true
"$build/app/TestProgramConsole" --densities=96,120,144,192 --brief --html="$work/all.html" \
    >/dev/null || true
browser=$(command -v chromium-headless-shell || command -v chromium)
"$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/profile" \
    --window-size=1000,1250 --screenshot=docs/report-144.png "file://$work/report.html" 2>/dev/null
"$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/profile" \
    --window-size=1700,1500 --screenshot=docs/report-all-densities.png "file://$work/all.html" \
    2>/dev/null
cp "$work/pictures/TTestUnitAppl.TestScaleLabel@96.overlay.png" docs/overlay-96.png
