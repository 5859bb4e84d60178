#!/usr/bin/env bash
# Retakes the screenshots of the installed program in docs/: its menu entry's icon in a real
# application menu (rofi) and Help > About, at 96 and 144 pixels per inch. Installs into a
# temporary prefix with `cmake --install`, so it needs no root.
# Usage: docs/install-screenshots.sh [BUILD_DIR]   (default: build)
set -u
cd "$(dirname "$0")/.."
build=${1:-build}
XTOOL=$build/tests/e2e/xtool
source tests/e2e/lib.sh

prefix="$E2E_TMP/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
PROGRAM="$prefix/bin/TestProgram"
export HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/home/.config"
export XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_CACHE_HOME="$E2E_TMP/cache"
mkdir -p "$HOME"

# shoot WINDOW FILE: the screen as X shows it, cut to the window.
shoot() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "docs/$2" ||
        fail "no screenshot of $2"
}

for dpi in 96 144; do
    start_x $dpi
    # The application menu, filtered to the program's entry, its icon from the theme.
    rofi -show drun -show-icons -dpi $dpi -filter TestProgram \
         -theme-str 'window {width: 24em;} listview {lines: 1;} element-icon {size: 2em;}' \
         >"$E2E_TMP/rofi.log" 2>&1 &
    PROGRAM_PID=$! # what wait_window watches
    menu=$(wait_window 'rofi') || exit 1
    sleep 1.5 # icons are loaded in the background
    shoot "$menu" menu-icon-$dpi.png
    kill "$PROGRAM_PID"
    wait "$PROGRAM_PID" 2>/dev/null

    # Help > About of the installed program: version, Qt, density, settings file.
    (exec "$PROGRAM") >"$E2E_TMP/program.log" 2>&1 &
    PROGRAM_PID=$!
    RUNNER=$(wait_window '^DUnit$') || exit 1
    press "$RUNNER" alt+h
    sleep 0.3
    xdotool key a
    about=$(wait_window '^About ') || exit 1
    sleep 0.5
    shoot "$about" about-$dpi.png
    close_window "$about"
    wait_gone '^About '
    close_window "$RUNNER"
    wait_exit
    stop_x
done
echo "docs/menu-icon-96.png, menu-icon-144.png, about-96.png, about-144.png retaken"
