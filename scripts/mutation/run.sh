#!/usr/bin/env bash
# A mutation run: each mutant of mutants.tsv (one small change to one file) is planted in a
# copy of the tree, the copy built, and the tests that cover that file run; a mutant the
# tests miss shows a behaviour nothing pins down.
#
#   scripts/mutation/run.sh [--tree DIR] [--only ID[,ID...]] [--check] [TABLE]
#
# The copy is a snapshot of the commit checked out (git archive HEAD), never the working
# tree, so that others' unfinished edits play no part; --tree uses a copy made before (its
# build folder is reused, so a second run builds only what each mutant changes). Work goes
# to $MUTATION_DIR (default /tmp/mutation-$USER). Prints one line per mutant and the share
# killed; exits 0 however many survive. --check only tells, for each row, whether its
# expression still changes its file in the tree (or this checkout with no --tree), building
# nothing.
#
# A table row, tab-separated: ID, FILE (from the tree's root), a sed expression applied to
# that file (it must change the file, or the row is "did not apply"), the ctest -R regex of
# the tests that cover it, and what the mutant does.
set -u

# The whole run is one function, read before it starts: the script may change while it runs.
main() {
here=$(cd "$(dirname "$0")" && pwd)
source_tree=$(cd "$here/../.." && pwd)
table="$here/mutants.tsv"
tree=""
only=""
check=false
while [ $# -gt 0 ]; do
    case "$1" in
    --tree) tree="$2"; shift 2 ;;
    --only) only=",$2,"; shift 2 ;;
    --check) check=true; shift ;;
    -h | --help) sed -n '2,20p' "$0"; exit 0 ;;
    *) table="$1"; shift ;;
    esac
done
[ -r "$table" ] || { echo "No table of mutants at $table." >&2; exit 2; }

if $check; then
    scratch=$(mktemp)
    trap 'rm -f "$scratch"' EXIT
    while IFS=$'\t' read -r id file expression regex what; do
        case "$id" in '' | '#'*) continue ;; esac
        target="${tree:-$source_tree}/$file"
        if [ ! -f "$target" ]; then
            echo "$id no file $file"
        elif sed -e "$expression" "$target" >"$scratch" && ! cmp -s "$scratch" "$target"; then
            echo "$id applies"
        else
            echo "$id NOT APPLIED to $file: $what"
        fi
    done <"$table"
    exit 0
fi

work=${MUTATION_DIR:-/tmp/mutation-${USER:-$(id -un)}}
mkdir -p "$work"
if [ -z "$tree" ]; then
    tree="$work/tree"
    rm -rf "$tree"
    mkdir -p "$tree"
    git -C "$source_tree" archive HEAD | tar -x -C "$tree"
    echo "Snapshot of $(git -C "$source_tree" rev-parse --short HEAD) in $tree"
fi
build="$work/build"
log="$work/log"
rm -rf "$log"
mkdir -p "$log"
# One test may hang under a mutant (a table that never finds an empty slot): it counts as
# killed once it passes this many seconds, far past any test's own time.
test_timeout=${MUTATION_TEST_TIMEOUT:-120}
build_timeout=${MUTATION_BUILD_TIMEOUT:-900}

if ! { cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log/configure" 2>&1 &&
    timeout "$build_timeout" cmake --build "$build" >"$log/baseline-build" 2>&1; }; then
    echo "The unchanged tree does not build; see $log/baseline-build." >&2
    exit 2
fi

# The tests a row names that already fail unchanged (a machine without some tool) would
# count as kills: they are found once and left out of every verdict.
declare -A failing_before=()
failed_tests() { # ctest's output on stdin: the names of the tests that failed (a
    # parameterised one is followed by its parameter: "NAME  # GetParam() = P (Failed)")
    sed -n '/^The following tests FAILED:/,$p' |
        sed -E -n 's/^[[:space:]]*[0-9]+ - ([^ ]+) .*\([^()]*\)$/\1/p'
}
run_tests() { # regex, output file
    ctest --test-dir "$build" -R "$1" -j 6 --timeout "$test_timeout" --output-on-failure >"$2" 2>&1
}
baseline_of() { # regex: fills failing_before for it once
    local regex="$1" key
    key=$(printf '%s' "$regex" | md5sum | cut -c1-12)
    [ -e "$log/baseline-$key" ] || run_tests "$regex" "$log/baseline-$key"
    while read -r name; do
        [ -n "$name" ] && failing_before["$name"]=1
    done < <(failed_tests <"$log/baseline-$key")
    grep -q 'No tests were found' "$log/baseline-$key" && return 1
    return 0
}

# Every row's tests on the unchanged build first: a baseline taken after a mutant was put
# back but before the next build would see that mutant still.
while IFS=$'\t' read -r id file expression regex what; do
    case "$id" in '' | '#'*) continue ;; esac
    [ -n "$only" ] && [[ "$only" != *",$id,"* ]] && continue
    baseline_of "$regex" || true
done <"$table"

total=0
killed=0
survived=0
unbuilt=0
printf '%-5s %-44s %-12s %s\n' ID FILE FATE 'BY / WHAT'
while IFS=$'\t' read -r id file expression regex what; do
    case "$id" in '' | '#'*) continue ;; esac
    [ -n "$only" ] && [[ "$only" != *",$id,"* ]] && continue
    target="$tree/$file"
    if [ ! -f "$target" ]; then
        printf '%-5s %-44s %-12s %s\n' "$id" "$file" "no file" "$what"
        continue
    fi
    if ! baseline_of "$regex"; then
        printf '%-5s %-44s %-12s %s\n' "$id" "$file" "no tests" "$regex matches no test"
        continue
    fi
    cp -p "$target" "$work/original"
    sed -i -e "$expression" "$target"
    if cmp -s "$target" "$work/original"; then
        printf '%-5s %-44s %-12s %s\n' "$id" "$file" "not applied" "$what"
        continue
    fi
    diff -u "$work/original" "$target" >"$log/$id.diff"
    total=$((total + 1))
    fate=""
    by=""
    if ! timeout "$build_timeout" cmake --build "$build" >"$log/$id.build" 2>&1; then
        fate="unbuilt"
        by="$what"
        unbuilt=$((unbuilt + 1))
        total=$((total - 1))
    else
        run_tests "$regex" "$log/$id.tests"
        by=""
        while read -r name; do
            if [ -n "$name" ] && [ -z "${failing_before[$name]:-}" ]; then
                by="${by:+$by, }$name"
            fi
        done < <(failed_tests <"$log/$id.tests")
        if [ -n "$by" ]; then
            fate="killed"
            killed=$((killed + 1))
            # The first few names say enough.
            by=$(printf '%s' "$by" | cut -d, -f1-3)
        else
            fate="SURVIVED"
            by="$what"
            survived=$((survived + 1))
        fi
    fi
    printf '%-5s %-44s %-12s %s\n' "$id" "$file" "$fate" "$by"
    # Back as it was, newer than the mutant's object, so the next build compiles it again.
    cp "$work/original" "$target"
    touch "$target"
done <"$table"

# The tree as it was, built again, so a later --tree run starts from it.
timeout "$build_timeout" cmake --build "$build" >"$log/final-build" 2>&1 || true
if [ "$total" -gt 0 ]; then
    echo "Killed $killed of $total mutants that built ($((killed * 100 / total)) %); $survived survived, $unbuilt did not build."
else
    echo "No mutant built."
fi
}

main "$@"
exit $?
