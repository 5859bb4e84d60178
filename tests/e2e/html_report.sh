#!/usr/bin/env bash
# The HTML report in a real browser: the console program writes it at 96 pixels per inch
# with its pictures, compared with references that are missing, headless Chromium renders it
# (the screenshot must not be blank) and dumps its DOM, which must hold a matrix cell for
# every test that ran and, for every form pictured, its picture and overlay at real and
# physical size and its reference shown as missing, not as a match. Then the same for one
# report of a run at 96, 120, 144 and 192 (--densities): every (density, test) cell, every
# density's pictures of every form with its missing reference, and the overlay switch that
# needs no script. Both pass axe-core (pinned in package-lock.json beside this script,
# installed into NODE_DIR) with no serious or critical violation, and at 480 px wide the page
# does not scroll sideways (report_axe.js).
# Usage: html_report.sh CONSOLE_PROGRAM NODE_DIR
set -u
PROGRAM=$1
NODE_DIR=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# shellcheck source=browser.sh
source "$here/browser.sh"
command -v node >/dev/null && command -v npm >/dev/null ||
    fail "no Node.js or npm (scripts/install-deps.sh installs nodejs and npm)"

# axe-core as package-lock.json pins it, installed once per build (again when the lock
# changes); the stamp is written only once an install is whole.
axe="$NODE_DIR/node_modules/axe-core/axe.min.js"
if ! cmp -s "$here/package-lock.json" "$NODE_DIR/installed.lock" || [ ! -f "$axe" ]; then
    mkdir -p "$NODE_DIR" && rm -f "$NODE_DIR/installed.lock" &&
        cp "$here/package.json" "$here/package-lock.json" "$NODE_DIR/" ||
        fail "cannot prepare $NODE_DIR"
    (cd "$NODE_DIR" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) \
        >"$work/npm.log" 2>&1 || fail "npm ci of axe-core failed: $(tail -5 "$work/npm.log")"
    cp "$here/package-lock.json" "$NODE_DIR/installed.lock"
fi
[ -f "$axe" ] || fail "axe-core installed without $axe"
axe_check() { # REPORT MIN_SCROLLING_BOXES
    node "$here/report_axe.js" "$browser" "$axe" "$1" "$work/axe-profile" "$2"
}

mkdir "$work/references"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work "$PROGRAM" --density=96 --brief \
    --html="$work/report.html" --pictures="$work/pictures" \
    --pictures-compare="$work/references" >"$work/run.log" 2>&1
code=$?
# At 96 TestDsgnVsRtmPPI fails by design of the suite; the report is written all the same.
[ "$code" -eq 1 ] || fail "exit code $code, expected 1: $(cat "$work/run.log")"
[ -s "$work/report.html" ] || fail "no report written"

run_browser --window-size=1200,1600 --screenshot="$work/shot.png" "file://$work/report.html" \
    >/dev/null || fail "the browser could not render the report: $(tail -3 "$work/browser.log")"
[ -s "$work/shot.png" ] || fail "no screenshot"
# A blank page is one colour; the report has text, shapes and pictures.
colours=$(identify -format '%k' "$work/shot.png")
[ "$colours" -gt 200 ] || fail "the screenshot looks blank ($colours colours)"

run_browser --dump-dom "file://$work/report.html" >"$work/dom.html" ||
    fail "the browser could not load the report"
tests=$(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work "$PROGRAM" --list)
[ -n "$tests" ] || fail "the program lists no tests"
while read -r test; do
    grep -q "data-test=\"$test\" data-density=\"96\"" "$work/dom.html" ||
        fail "no matrix cell for $test at 96"
done <<<"$tests"
pictured=0
for picture in "$work"/pictures/*@96.png; do
    case "$picture" in *.overlay.png | *.diff.png) continue ;; esac
    test=$(basename "$picture" @96.png)
    shown=$(grep -o "data-picture=\"$test@96\"" "$work/dom.html" | wc -l)
    [ "$shown" -eq 4 ] || fail "$test at 96 is shown $shown times, expected 4"
    pictured=$((pictured + 1))
done
# The constraint tests and TestFuncScale each close a form at 96.
[ "$pictured" -ge 6 ] || fail "only $pictured forms pictured"
# No reference was there: each form's is missing, none matched.
missing=$(grep -o '<li class="refmissing" data-verdict="Missing"><b>Missing:</b> TtestForm has no reference picture at 96 ppi: ' \
    "$work/dom.html" | wc -l)
[ "$missing" -eq "$pictured" ] || fail "$missing of $pictured missing references shown as missing"
grep -q 'class="refok"' "$work/dom.html" && fail "a missing reference is shown as a match"
grep -q '<script' "$work/dom.html" && fail "the report has a script"
echo "PASS: the report rendered ($colours colours) with $(wc -l <<<"$tests") matrix cells and $pictured forms"
# At 480 px the failure's row is wider than the window: its table scrolls on its own.
axe_check "$work/report.html" 1 || exit 1

# One report for four densities, its pictures kept in the run's own folder.
densities="96 120 144 192"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work TMPDIR=$work "$PROGRAM" --densities=96,120,144,192 \
    --jobs=2 --brief --html="$work/all.html" --pictures-compare="$work/references" \
    >"$work/all.log" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "--densities: exit code $code, expected 1: $(cat "$work/all.log")"
[ -s "$work/all.html" ] || fail "--densities: no report written"
ls "$work" | grep -q '^TestProgramConsole-' && fail "--densities: the private pictures folder was left"
run_browser --window-size=1200,1600 --screenshot="$work/all.png" "file://$work/all.html" \
    >/dev/null || fail "the browser could not render the all-densities report"
colours=$(identify -format '%k' "$work/all.png")
[ "$colours" -gt 200 ] || fail "the all-densities screenshot looks blank ($colours colours)"
run_browser --dump-dom "file://$work/all.html" >"$work/all-dom.html" ||
    fail "the browser could not load the all-densities report"
cells=0
while read -r test; do
    for d in $densities; do
        shown=$(grep -o "data-test=\"$test\" data-density=\"$d\"" "$work/all-dom.html" | wc -l)
        [ "$shown" -eq 1 ] || fail "$test at $d has $shown matrix cells, expected 1"
        cells=$((cells + 1))
    done
done <<<"$tests"
shots=0
# Every form pictured at 96 above, at every density (TestFuncScale shows its form only away
# from the design density 120): picture and overlay, real and physical size.
for picture in "$work"/pictures/*@96.png; do
    case "$picture" in *.overlay.png | *.diff.png) continue ;; esac
    test=$(basename "$picture" @96.png)
    for d in $densities; do
        [ "$test@$d" = "TTestUnitAppl.TestFuncScale@120" ] && continue
        shown=$(grep -o "data-picture=\"$test@$d\"" "$work/all-dom.html" | wc -l)
        [ "$shown" -eq 4 ] || fail "$test at $d is shown $shown times in the all-densities report"
        shots=$((shots + 1))
    done
done
# Each density's child found no reference either: every one of them shown as missing.
missing=$(grep -o '<li class="refmissing" data-verdict="Missing"><b>Missing:</b> TtestForm has no reference picture at ' \
    "$work/all-dom.html" | wc -l)
[ "$missing" -eq "$shots" ] ||
    fail "--densities: $missing of $shots missing references shown as missing"
grep -q 'class="refok"' "$work/all-dom.html" &&
    fail "--densities: a missing reference is shown as a match"
# Label1, grown to its minimum width, overlaps Edit1 at 96; the sizes the constraint tests
# leave by design are no warning.
grep -q 'data-warning="96">TtestForm.Label1 at 96 ppi: overlaps' "$work/all-dom.html" ||
    fail "no layout warning of Label1 at 96"
grep -q 'size outside its constraints' "$work/all-dom.html" &&
    fail "a size the constraint tests leave by design is reported"
overlays=$(grep -c 'class="toggle"' "$work/all-dom.html")
[ "$overlays" -ge 6 ] || fail "only $overlays overlay switches"
grep -q '<script' "$work/all-dom.html" && fail "the all-densities report has a script"
echo "PASS: the all-densities report rendered ($colours colours) with $cells matrix cells and $overlays forms"
# At 480 px the matrix, the failures and every form's row of pictures are wider than the
# window.
axe_check "$work/all.html" "$((overlays + 2))" || exit 1
