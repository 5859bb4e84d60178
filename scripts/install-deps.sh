#!/usr/bin/env bash
# Installs the Debian packages this project needs, and only those that are
# missing. This is the one place that lists them.
set -euo pipefail

packages=(
  # build (lld: the faster linker, which also lays out the program's start-up code)
  g++ cmake ninja-build make pkg-config clang-format lld
  # the second compiler, and its sanitizer and libFuzzer runtimes (make test-sanitize, make fuzz)
  clang libclang-rt-14-dev
  # Qt 6 Widgets (and its platform plugins: offscreen for tests, xcb for X, wayland)
  qt6-base-dev qt6-qpa-plugins qt6-wayland libgl-dev libx11-dev fonts-dejavu-core
  # Qt Designer forms (.ui) loaded as tests: QUiLoader (Qt6UiTools, whose CMake package
  # asks for Qt6OpenGLWidgets)
  qt6-tools-dev libqt6opengl6-dev
  # the desktop's density, read before Qt starts: Xft.dpi and the screen's name (xcb,
  # RandR), a Wayland output's scale (libwayland-client)
  libxcb1-dev libxcb-randr0-dev libwayland-dev
  # the declarations of Qt's font configuration library, which the console program
  # initialises once for all the children of a run at several densities
  libfontconfig-dev
  # zlib, which the pictures' PNG encoder deflates with
  zlib1g-dev
  # our own tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # whole-process peak memory in the benchmarks (/usr/bin/time); the functions the window
  # runs at its start, for the linker (scripts/startup-order.sh)
  time valgrind
  # tests of the real executable on an X server of their own (xauth for xvfb-run);
  # ImageMagick also turns the icon's PNGs into the raw pixels the window embeds
  xvfb xauth xdotool x11-xserver-utils x11-utils imagemagick
  # the package and what it installs: icons drawn from the SVG, the package's dependencies
  # from the binaries, and the checks of the package and its menu entry
  librsvg2-bin dpkg-dev file lintian desktop-file-utils
  # a real application menu for the screenshot of the menu entry (docs/install-screenshots.sh)
  rofi
  # a real window manager for the checks of the window's frame on the screen
  openbox
  # a real Wayland compositor (headless, scaled) for the checks of the density on Wayland
  weston
  # a locale with a decimal comma (de_DE.UTF-8, made below), for the tests of numbers in
  # reports and console lines
  locales
  # a second monospace font, which the window tests run under once more (tests/runner/fonts)
  fonts-noto-mono
  # the HTML report's end-to-end test renders it in a real browser
  chromium-headless-shell
  # the console's --break-on-failure under a real debugger and under a tracer that is none;
  # script (bsdutils) gives the console program a terminal, for its colours
  gdb strace bsdutils
  # the window read by a real accessibility client: a session bus, the accessibility bus
  # and its registry, and the Python client library screen readers use
  dbus dbus-x11 at-spi2-core python3-pyatspi
  # the console's JSON report read back by a JSON reader nobody here wrote, beside Python's
  jq
)
# The HTML report's end-to-end test checks it with axe-core from npm (pinned in
# tests/e2e/package-lock.json, installed into the build by the test): Debian's Node.js and
# npm, unless a Node.js with its own npm is there already (one from elsewhere, which Debian's
# npm would conflict with)
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# The decimal-comma locale, generated once when the system has none.
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  echo "Generating the locale de_DE.UTF-8"
  "${sudo[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo[@]}" locale-gen >/dev/null
fi
