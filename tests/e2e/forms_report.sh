#!/usr/bin/env bash
# The HTML report of form files in a real browser: the console program checks the example
# forms of docs/forms (a stored layout designed at 120 whose label covers its edit below it,
# and a Qt Designer form whose "Password:" is clipped from 144 on, and every text's height at
# 192, since its heights are pixels too) at 96, 120, 144 and 192 in
# one report, headless Chromium renders it (the screenshot must not be blank) and dumps its
# DOM, which must hold each form test's cell at each density, each pass of the stored form
# and the Designer form pictured at each density (picture and overlay, real and physical
# size) and each finding at the density it belongs to, and none where it does not.
# Usage: forms_report.sh CONSOLE_PROGRAM FORMS_FOLDER
set -u
PROGRAM=$1
FORMS=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# shellcheck source=browser.sh
source "$(dirname "$0")/browser.sh"

QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work TMPDIR=$work "$PROGRAM" --forms="$FORMS" \
    --filter='Forms.*' --densities=96,120,144,192 --jobs=2 --brief --html="$work/forms.html" \
    >"$work/run.log" 2>&1
code=$?
[ "$code" -eq 0 ] || fail "exit code $code, expected 0 (findings are warnings): $(cat "$work/run.log")"
[ -s "$work/forms.html" ] || fail "no report written"

run_browser --window-size=1100,1700 --screenshot="$work/shot.png" "file://$work/forms.html" \
    >/dev/null || fail "the browser could not render the report: $(tail -3 "$work/browser.log")"
colours=$(identify -format '%k' "$work/shot.png")
[ "$colours" -gt 200 ] || fail "the screenshot looks blank ($colours colours)"
run_browser --dump-dom "file://$work/forms.html" >"$work/dom.html" ||
    fail "the browser could not load the report"

for d in 96 120 144 192; do
    for test in Forms.fields_layout Forms.login_ui; do
        shown=$(grep -o "data-test=\"$test\" data-density=\"$d\"" "$work/dom.html" | wc -l)
        [ "$shown" -eq 1 ] || fail "$test at $d has $shown matrix cells, expected 1"
    done
    # Each form's picture and overlay at real and physical size: the stored form's two passes
    # under its test's name, and the Designer form.
    for picture in Forms.fields_layout:8 Forms.login_ui:4; do
        shown=$(grep -o "data-picture=\"${picture%:*}@$d\"" "$work/dom.html" | wc -l)
        [ "$shown" -eq "${picture#*:}" ] ||
            fail "${picture%:*} at $d is shown $shown times, expected ${picture#*:}"
    done
done
for form in TStoredForm TStoredFormScaledConstraints TDesignerForm; do
    grep -q "Forms\.[a-z_]*: $form<" "$work/dom.html" || fail "no section of $form"
done
warnings=$(grep -o 'data-warning="[0-9]*">[^<]*' "$work/dom.html" | sed 's/data-warning="[0-9]*">//')
expected='TStoredForm.NameLabel at 96 ppi: overlaps a sibling: overlaps NameEdit by 22 × 24 px at (136, 8)
TDesignerForm.passwordLabel at 144 ppi: text clipped: "Password:" needs 121 × 28 px, has 110 × 30 px
TDesignerForm.nameLabel at 192 ppi: text clipped: "Name:" needs 106 × 38 px, has 110 × 30 px
TDesignerForm.passwordLabel at 192 ppi: text clipped: "Password:" needs 161 × 38 px, has 110 × 30 px
TDesignerForm.logIn at 192 ppi: text clipped: "Log in" needs 99 × 40 px, has 100 × 32 px'
[ "$(sort <<<"$warnings" | sed 's/&quot;/"/g')" = "$(sort <<<"$expected")" ] ||
    fail "the warnings are not the forms' findings: $warnings"
echo "PASS: the forms' report rendered ($colours colours), both passes and the Designer form at 4 densities"
