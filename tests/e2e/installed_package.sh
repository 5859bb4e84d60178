#!/usr/bin/env bash
# The Debian package end to end, on this machine: built from the build tree, installed with
# dpkg, both installed programs run (the window on an X server of its own), settings saved
# under the user's folder and nothing under /usr, the menu entry valid, and the package
# removed again with no file of it left. Needs root; skips (exit 77) otherwise.
# Usage: installed_package.sh BUILD_DIR XTOOL
BUILD_DIR=$1 XTOOL=$2
PROGRAM=/usr/bin/TestProgram
PACKAGE=testprogram
source "$(dirname "$0")/lib.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing a package needs root (CI runs as root)"
    exit 77
fi
for tool in dpkg cpack lintian desktop-file-validate xprop; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps.sh"
done

# One package test at a time on this machine, whichever build tree it comes from.
exec 9>/var/lock/testprogram-package-test.lock
flock -w 120 9 || fail "another package test held the lock for 2 minutes"

# Known to dpkg in any state but "not installed": a failed dpkg -i leaves the package
# unpacked or half-configured, with its files under /usr, and that must go too.
present() {
    local state
    state=$(dpkg-query -W -f='${db:Status-Status}' "$PACKAGE" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != not-installed ]
}
purge() {
    dpkg --purge "$PACKAGE" >"$E2E_TMP/purge.log" 2>&1 && rm -f "$MARKER"
}
# Written before this test installs the package: a package without it is the user's own,
# which this test never removes.
MARKER=/var/lib/testprogram-package-test.installed
if present && [ ! -e "$MARKER" ]; then
    echo "SKIP: $PACKAGE is installed on this machine, not by this test; remove it to run the test"
    exit 77
fi
# A failure must not leave the package behind for the next run.
trap 'present && purge; cleanup' EXIT

present && { purge || fail "a package left by an earlier run could not be removed"; }

# The package from the build tree as it stands (the tests ran on the same binaries).
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$E2E_TMP/package" >"$E2E_TMP/cpack.log" 2>&1 ||
    { cat "$E2E_TMP/cpack.log" >&2; fail "cpack could not build the package"; }
deb=$(ls "$E2E_TMP"/package/${PACKAGE}_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
lintian --fail-on error "$deb" >"$E2E_TMP/lintian.log" 2>&1 ||
    { cat "$E2E_TMP/lintian.log" >&2; fail "lintian reports errors"; }
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libc6; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

touch "$MARKER"
dpkg -i "$deb" >"$E2E_TMP/install.log" 2>&1 ||
    { cat "$E2E_TMP/install.log" >&2; fail "dpkg -i failed"; }
mapfile -t files < <(dpkg -L "$PACKAGE" | while read -r f; do [ -f "$f" ] && echo "$f"; done)
[ "${#files[@]}" -gt 0 ] || fail "dpkg lists no file of the package"
for f in /usr/bin/TestProgram /usr/bin/TestProgramConsole /usr/bin/TestProgramDesigner.so \
         /usr/share/applications/$PACKAGE.desktop \
         /usr/share/icons/hicolor/scalable/apps/$PACKAGE.svg \
         /usr/share/icons/hicolor/16x16/apps/$PACKAGE.png \
         /usr/share/icons/hicolor/256x256/apps/$PACKAGE.png \
         /usr/share/man/man1/TestProgram.1.gz /usr/share/man/man1/TestProgramConsole.1.gz \
         /usr/share/doc/$PACKAGE/README.md /usr/share/doc/$PACKAGE/copyright; do
    [ -f "$f" ] || fail "the package did not install $f"
done
desktop-file-validate /usr/share/applications/$PACKAGE.desktop || fail "invalid menu entry"

# The installed console program, as CI would call it, from a folder of no importance.
export HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/config" XDG_RUNTIME_DIR="$E2E_TMP/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$E2E_TMP" || fail "no temporary folder"
console() { env -u QT_QPA_PLATFORM -u XML_OUTPUT_FILE /usr/bin/TestProgramConsole "$@" >>"$E2E_TMP/console.log" 2>&1; }
console --density=120; code=$?
[ "$code" -eq 0 ] || { cat "$E2E_TMP/console.log" >&2; fail "exit code $code at 120, expected 0"; }
console --density=96; code=$?
[ "$code" -eq 1 ] || { cat "$E2E_TMP/console.log" >&2; fail "exit code $code at 96, expected 1"; }
# A Qt Designer form, through Qt's form loader in its module beside the installed programs.
printf '%s\n' '<ui version="4.0"><widget class="QWidget" name="Form"><property name="geometry"><rect><x>0</x><y>0</y><width>200</width><height>80</height></rect></property></widget></ui>' >"$E2E_TMP/plain.ui"
console --forms="$E2E_TMP/plain.ui" --filter='Forms.*'; code=$?
[ "$code" -eq 0 ] || { cat "$E2E_TMP/console.log" >&2; fail "exit code $code for a Designer form, expected 0"; }
version=$(/usr/bin/TestProgramConsole --version) || fail "--version failed"
[[ "$version" == "TestProgramConsole "[0-9]* ]] || fail "odd version line: $version"

# The installed window: its title and its icon, the installed 32-pixel PNG pixel for pixel.
touch "$E2E_TMP/stamp"
sleep 1 # file times have a resolution of their own; what follows must be newer
start_x 96
(exec "$PROGRAM") >"$E2E_TMP/program.log" 2>&1 &
PROGRAM_PID=$!
RUNNER=$(wait_window '^DUnit$') || exit 1
# The icon is set once the first frame is painted: wait for it a little.
for _ in $(seq 100); do
    xprop -id "$RUNNER" -notype 32c _NET_WM_ICON 2>/dev/null | grep -q '= [0-9]' && break
    sleep 0.05
done
xprop -id "$RUNNER" -notype 32c _NET_WM_ICON | tr -d ',' | tr ' ' '\n' | grep -E '^[0-9]+$' |
    awk '{ a[NR - 1] = $1 } END { for (p = 0; p < NR; p += 2 + a[p] * a[p + 1])
          if (a[p] == 32 && a[p + 1] == 32) for (k = 0; k < 1024; k++) printf "%08x\n", a[p + 2 + k] }' \
    >"$E2E_TMP/window-icon.txt"
[ "$(wc -l <"$E2E_TMP/window-icon.txt")" -eq 1024 ] || fail "the window has no 32x32 icon"
convert /usr/share/icons/hicolor/32x32/apps/$PACKAGE.png -depth 8 rgba:- | od -An -v -tu1 -w4 |
    awk '{ printf "%08x\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }' >"$E2E_TMP/theme-icon.txt"
cmp -s "$E2E_TMP/window-icon.txt" "$E2E_TMP/theme-icon.txt" ||
    fail "the window's icon is not the installed icon"

# Settings: File > Save configuration, into a configuration folder that did not exist yet.
press "$RUNNER" ctrl+s
settings="$XDG_CONFIG_HOME/TestProgram/dunit.ini"
for _ in $(seq 100); do [ -s "$settings" ] && break; sleep 0.1; done
[ -s "$settings" ] || fail "no settings at $settings"
grep -q '^\[GUITestRunner Config\]' "$settings" || fail "$settings is not the runner's settings"
close_window "$RUNNER"
wait_exit
[ "$EXIT_CODE" -eq 0 ] || fail "the installed window ended with exit code $EXIT_CODE"
written=$(find /usr -xdev -newer "$E2E_TMP/stamp" 2>/dev/null | head -n 5)
[ -z "$written" ] || fail "written under /usr while the program ran: $written"

# Removed, nothing of it is left.
purge || { cat "$E2E_TMP/purge.log" >&2; fail "dpkg --purge failed"; }
for f in "${files[@]}"; do
    [ ! -e "$f" ] || fail "$f is still there after the package was removed"
done
[ ! -e /usr/share/doc/$PACKAGE ] || fail "/usr/share/doc/$PACKAGE is still there"
echo "PASS: the package built, installed, ran (120: 0, 96: 1, a Designer form: 0; the window with its icon and" \
     "title, settings under \$XDG_CONFIG_HOME), passed lintian and desktop-file-validate," \
     "and was removed without a trace"
