#!/usr/bin/env bash
# Form files as tests: 100 forms of 20 controls each (half Qt Designer forms, half stored
# layouts designed at 120), checked at 96, 120, 144 and 192 with --jobs=2 into one HTML
# report; the wall time (median of 3) against its target of 10 s, the report's size against
# 20 MB. And from a form file's save to its four densities updated in the window (offscreen,
# through the same console program): the median of 11 saves against 1 s.
# Usage: bench/forms/run.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
build=$1
program="$build/app/TestProgramConsole"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/forms"

for n in $(seq 1 50); do
    {
        echo '<ui version="4.0"><class>Form</class><widget class="QWidget" name="Form">'
        echo '<property name="geometry"><rect><x>0</x><y>0</y><width>420</width><height>330</height></rect></property>'
        for i in $(seq 0 9); do
            y=$((10 + i * 31))
            echo "<widget class=\"QLabel\" name=\"label$i\"><property name=\"geometry\"><rect><x>10</x><y>$y</y><width>110</width><height>28</height></rect></property><property name=\"text\"><string>Field $i of form $n:</string></property></widget>"
            echo "<widget class=\"QLineEdit\" name=\"edit$i\"><property name=\"geometry\"><rect><x>130</x><y>$y</y><width>280</width><height>28</height></rect></property></widget>"
        done
        echo '</widget></ui>'
    } >"$work/forms/designer$n.ui"
    {
        echo "object Form$n: TForm$n"
        echo '  ClientWidth = 520'
        echo '  ClientHeight = 400'
        echo '  PixelsPerInch = 120'
        for i in $(seq 0 9); do
            y=$((10 + i * 38))
            printf '  object Label%d: TLabel\n    Left = 10\n    Top = %d\n    Width = 140\n    Height = 34\n    Caption = %s\n    Constraints.MinWidth = 140\n  end\n' \
                "$i" "$y" "'Field $i of form $n:'"
            printf '  object Edit%d: TEdit\n    Left = 160\n    Top = %d\n    Width = 350\n    Height = 34\n  end\n' "$i" "$y"
        done
        echo 'end'
    } >"$work/forms/stored$n.layout"
done

run() {
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work TMPDIR=$work "$program" --forms="$work/forms" \
        --filter='Forms.*' --densities=96,120,144,192 --jobs=2 --brief --html="$work/report.html"
}
times=()
for _ in 1 2 3; do
    times+=("$(seconds run)")
done
wall=$(printf '%s\n' "${times[@]}" | median)
size=$(stat -c %s "$work/report.html")
megabytes=$(awk -v b="$size" 'BEGIN { printf "%.2f", b / 1000000 }')
tests=$(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work "$program" --forms="$work/forms" --list |
    grep -c '^Forms\.')
echo "forms: $tests form files of 20 controls at 4 densities, --jobs=2: ${wall} s (runs: ${times[*]}), report ${megabytes} MB"
figure "100 forms x 4 densities, --jobs=2 (s)" "$wall" "10 s" "$(ratio "$wall" 10)" "<= 1"
figure "their HTML report (MB)" "$megabytes" "20 MB" "$(ratio "$megabytes" 20)" "<= 1"
line=$(XDG_RUNTIME_DIR=$work "$build/bench/forms/bench_forms_save" "$program" 2>/dev/null)
echo "forms: $line"
save=$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' <<<"$line")
figure "save to 4 densities updated, window (ms)" "$save" "1000 ms" "$(ratio "$save" 1000)" "<= 1"
