#!/bin/bash
# The long-function lister on a fixture of its own: which bodies it counts, how long, and
# which braces are no function.
#   long_functions.sh SOURCE_DIR PYTHON
set -u
source_dir=$1 python=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lines() { # N: N lines of a body
    for ((i = 0; i < $1; ++i)); do echo "    ++n;"; done
}
{
    echo "namespace a {"
    echo "int Long() {"; lines 61; echo "}"
    echo "int Short() {"; lines 60; echo "}"
    echo "const int Table[] = {"; lines 80 | sed 's/++n;/1,/'; echo "};"
    echo "class TThing {"
    echo "public:"
    echo "    void Inline() const {"; lines 62; echo "    }"
    echo "};"
    echo "TThing::TThing(int x)"
    echo "    : x_(f(x)) {"; lines 63; echo "}"
    echo "// int Commented() {"
    echo "const char* Text = R\"({ not a brace })\";"
    echo "void WithBraces() {"
    echo "    const char* s = \"}}}\";"
    echo "    char c = '{';"
    lines 64
    echo "}"
    echo "} // namespace a"
} >"$work/fixture.cpp"
out=$("$python" "$source_dir/scripts/long-functions.py" "$work/fixture.cpp")
rc=$?
expected="$work/fixture.cpp:344: WithBraces: 66 lines
$work/fixture.cpp:277: TThing::TThing: 63 lines
$work/fixture.cpp:211: Inline: 62 lines
$work/fixture.cpp:2: Long: 61 lines"
failures=0
[ $rc -eq 1 ] || { echo "FAIL: the lister ended with $rc, not 1"; failures=1; }
if [ "$out" != "$expected" ]; then
    echo "FAIL: listed"
    echo "$out"
    echo "instead of"
    echo "$expected"
    failures=1
fi
# Nothing over the limit: nothing listed, exit code 0.
"$python" "$source_dir/scripts/long-functions.py" --limit 100 "$work/fixture.cpp" >"$work/none"
rc=$?
[ $rc -eq 0 ] && [ ! -s "$work/none" ] || { echo "FAIL: with --limit 100: $rc, $(cat "$work/none")"; failures=1; }
[ $failures -eq 0 ] && echo "the lister counts what it should"
exit $failures
