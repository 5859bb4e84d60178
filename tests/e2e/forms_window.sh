#!/usr/bin/env bash
# The user's form files in the real window on an X server: a forms list left beside the
# settings by an earlier window is opened again, so that Run (F9) runs its forms with the
# program's own tests (one form file broken: the bar turns red); saving the broken file
# fixed, as an editor does (a temporary file renamed over it), runs its test again at once
# (the bar of that run turns green); the window closes with exit code 0.
# Usage: forms_window.sh PROGRAM XTOOL
PROGRAM=$1 XTOOL=$2
source "$(dirname "$0")/lib.sh"

forms="$E2E_TMP/forms"
mkdir -p "$forms" "$E2E_TMP/bin"
# The program runs from a copy there: Qt's form loader, its module, goes beside it.
cp "$(dirname "$PROGRAM")/TestProgramDesigner.so" "$E2E_TMP/bin/" || fail "no form loader module"
good='<ui version="4.0"><widget class="QWidget" name="Form"><property name="geometry"><rect><x>0</x><y>0</y><width>200</width><height>80</height></rect></property><widget class="QLabel" name="text"><property name="geometry"><rect><x>10</x><y>10</y><width>180</width><height>40</height></rect></property><property name="text"><string>Fine</string></property></widget></widget></ui>'
printf '%s\n' "$good" >"$forms/fine.ui"
printf '<ui version="4.0">\n<widget class="QWidget" name="a">\n' >"$forms/edited.ui"
# As File › Open forms… left it: one path a line, beside the settings file.
printf '%s\n%s\n' "$forms/fine.ui" "$forms/edited.ui" >"$E2E_TMP/bin/forms.list"

# At the design density, where the program's own tests all pass.
start_runner 120
press "$RUNNER" F9
wait_bar "$FAIL_COLOUR" "$FULL_BAR" 30 ||
    fail "the run did not finish red: the broken form's test did not run and fail"

printf '%s\n' "$good" >"$forms/edited.ui.tmp"
mv "$forms/edited.ui.tmp" "$forms/edited.ui"
wait_bar "$PASS_COLOUR" "$FULL_BAR" 30 ||
    fail "saving the form file did not run its test again, passing"

close_window "$RUNNER"
wait_exit
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE, expected 0"
grep -qx "$forms/edited.ui" "$E2E_TMP/bin/forms.list" || fail "the forms list lost a file"
echo "PASS: the saved forms list opened again, its forms run with F9, a save ran its test again"
