#!/bin/bash
# Plants forbidden edges in copies and checks that each check fails on them, naming the
# edge, and passes on the same copies without them.
#   planted.sh SOURCE_DIR PYTHON CMAKE
set -u
source_dir=$1 python=$2 cmake=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The includes: one file of a layer without Qt, one of the lowest layer, in a tree of
# their own with the real table.
root=$work/tree
mkdir -p "$root/cmake" "$root/platform/system" "$root/platform/console" "$root/platform/ui"
cp "$source_dir/cmake/layers.txt" "$root/cmake/"
cp "$source_dir/platform/system/Utf8.cpp" "$root/platform/system/"
cp "$source_dir/platform/console/TestFilter.cpp" "$root/platform/console/"
cp "$source_dir/platform/ui/Forms.cpp" "$root/platform/ui/"
includes() { "$python" "$source_dir/scripts/check-includes.py" --root "$root" 2>&1; }
if ! out=$(includes); then
    fail "the unplanted copies fail the include check: $out"
fi
plant() { # FILE LINE: the line inserted after the file's first line
    sed -i "1a $2" "$root/$1"
}
expect_include_failure() { # WHAT EXPECTED-TEXT
    local out rc
    out=$(includes)
    rc=$?
    [ $rc -eq 1 ] || fail "$1: the include check ended with $rc, not 1"
    grep -qF -- "$2" <<<"$out" || fail "$1: \"$2\" not in: $out"
}
cp "$root/platform/system/Utf8.cpp" "$work/Utf8.cpp"
plant platform/system/Utf8.cpp '#include "platform/ui/Forms.h"'
expect_include_failure "system including ui" \
    "platform/system/Utf8.cpp:2: system includes platform/ui/Forms.h (ui)"
cp "$work/Utf8.cpp" "$root/platform/system/Utf8.cpp"
plant platform/system/Utf8.cpp '#include "suite/testUnit.h"'
expect_include_failure "system including suite" "system includes suite/testUnit.h (suite)"
cp "$work/Utf8.cpp" "$root/platform/system/Utf8.cpp"
plant platform/console/TestFilter.cpp '#include <QString>'
expect_include_failure "console including Qt" "console (no Qt) includes <QString>"
sed -i '2d' "$root/platform/console/TestFilter.cpp"
plant platform/console/TestFilter.cpp '#include "platform/console/ModalCloser.h"'
expect_include_failure "console including its Qt part" \
    "console includes platform/console/ModalCloser.h (console_ui)"
sed -i '2d' "$root/platform/console/TestFilter.cpp"
mkdir -p "$root/platform/newfolder"
cp "$source_dir/platform/system/Utf8.cpp" "$root/platform/newfolder/"
expect_include_failure "a folder in no layer" "platform/newfolder/Utf8.cpp: in no layer"
rm -r "$root/platform/newfolder"
# An include of a layer its line names stays allowed.
plant platform/ui/Forms.cpp '#include "platform/system/SysUtils.h"'
if ! out=$(includes); then
    fail "an allowed include fails the check: $out"
fi

# The links: a fixture project of three layers' libraries.
links() { # PLANT
    "$cmake" -S "$source_dir/tests/layers/links" -B "$work/links-$1" -DPLANT="$1" \
        -DLAYERS_CMAKE="$source_dir/cmake/Layers.cmake" \
        -DLAYERS_TABLE="$source_dir/cmake/layers.txt" 2>&1
}
if ! out=$(links none); then
    fail "the fixture's allowed links fail the link check: $out"
fi
expect_link_failure() { # PLANT EXPECTED-TEXT
    local out
    if out=$(links "$1"); then
        fail "$1: the link check passed"
    fi
    grep -qF -- "$2" <<<"$out" || fail "$1: \"$2\" not in: $out"
}
expect_link_failure upwards "platform_system (system) links platform_ui (ui)"
expect_link_failure sideways "platform_testing (testing) links platform_ui (ui)"
expect_link_failure qt "platform_testing (testing, no Qt) links Qt6::Widgets"
expect_link_failure unlisted "platform_extra is in no layer"

[ $failures -eq 0 ] && echo "every planted edge failed its check"
exit $((failures > 0))
