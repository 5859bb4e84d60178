#!/usr/bin/env bash
# A run at four densities against the same four densities run one after another, each a
# whole TestProgramConsole process: the wall time of --densities=96,120,144,192 --jobs=2
# over the sum of the four single runs (median over alternating pairs), and the memory
# the parent adds to one child's peak.
# Usage: bench/console/densities.sh BUILD_DIR [PAIRS]
set -euo pipefail
build=${1:?usage: densities.sh BUILD_DIR [PAIRS]}
pairs=${2:-7}
cd "$(dirname "$0")/../.."
cmake --build "$build" --target TestProgramConsole >/dev/null
program="$build/app/TestProgramConsole"
densities=(96 120 144 192)
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

source bench/lib.sh
singles() {
    for density in "${densities[@]}"; do "$program" --density="$density" || true; done
}
# peak COMMAND...: "VmHWM-kB own-kB pss-kB" of the process itself (its children not
# included), sampled every 2 ms from /proc (a run takes some 50 ms, so a coarser sampling
# would miss its end, where its results are whole): its peak RSS, the most memory of its own it
# wrote (heap, stack, relocated data; what it adds, since its clean pages are the program's
# and Qt's files, which the children map too) and the most it held counting shared pages in
# proportion (PSS). Its own memory is Private_Dirty plus Shared_Dirty: the children are
# forks of it, and a page it wrote before a fork is shared with the child until one of them
# writes it again, no longer private, yet still the parent's.
peak() {
    "$@" >/dev/null 2>&1 &
    local pid=$! hwm=0 private=0 pss=0 now_private now_pss line
    while [ -r /proc/$pid/smaps_rollup ]; do
        now_private=0 now_pss=0
        while read -r line; do
            case $line in
                Pss:*) line=${line#Pss:}; now_pss=${line% kB} ;;
                Private_Dirty:* | Shared_Dirty:*) line=${line#*:}; now_private=$((now_private + ${line% kB})) ;;
            esac
        done </proc/$pid/smaps_rollup 2>/dev/null || break
        while read -r line; do
            case $line in VmHWM:*) line=${line#VmHWM:}; hwm=$((${line% kB})) ;; esac
        done </proc/$pid/status 2>/dev/null || break
        if ((now_private > private)); then private=$now_private; fi
        if ((now_pss > pss)); then pss=$now_pss; fi
        sleep 0.002
    done
    wait $pid || true
    echo "$hwm $private $pss"
}

echo "== Four densities (${densities[*]}) in one run with --jobs=2 against four single runs, $pairs pairs"
echo "   load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (a busy machine makes these noisy)"
together=() apart=() ratios=()
list=$(IFS=,; echo "${densities[*]}")
# Which side goes first alternates from pair to pair, so that a machine getting busier or
# quieter during a pair does not always favour the same side.
for pair in $(seq "$pairs"); do
    if ((pair % 2)); then
        t=$(seconds "$program" --densities="$list" --jobs=2)
        s=$(seconds singles)
    else
        s=$(seconds singles)
        t=$(seconds "$program" --densities="$list" --jobs=2)
    fi
    together+=("$t") apart+=("$s")
    ratios+=("$(awk -v a="$t" -v b="$s" 'BEGIN { printf "%.4f", a / b }')")
done
echo "--densities --jobs=2:  $(printf '%s\n' "${together[@]}" | median) s  (median)"
echo "four single runs:      $(printf '%s\n' "${apart[@]}" | median) s  (median)"
echo "time ratio:            $(printf '%s\n' "${ratios[@]}" | median)  (median of pairs, target <= 0.6; two cores alone give 0.5 at best, the forked children share the program's loading too)"
figure "four densities, --jobs=2" "$(printf '%s\n' "${together[@]}" | median) s" "four single runs $(printf '%s\n' "${apart[@]}" | median) s" "$(printf '%.2f' "$(printf '%s\n' "${ratios[@]}" | median)")" "<= 0.6"

tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
together_cpu=() apart_cpu=()
for _ in $(seq "$pairs"); do
    together_cpu+=("$(processor "$program" --densities="$list" --jobs=2)")
    apart_cpu+=("$(processor bash -c 'for d in "${@:2}"; do "$1" --density="$d"; done' _ "$program" "${densities[@]}")")
done
echo "processor time:        $(printf '%s\n' "${together_cpu[@]}" | median) s together, $(printf '%s\n' "${apart_cpu[@]}" | median) s apart  (children included, median; what a busy machine changes least)"

# A program linked a moment ago has its pages still dirty in the page cache, which /proc
# counts as dirty pages of every process mapping them: written out first, they are not
# taken for memory the parent wrote.
sync "$program" 2>/dev/null || sync
read -r parent_kb parent_private_kb parent_pss_kb < <(peak "$program" --densities="$list" --jobs=2)
/usr/bin/time -f "%M" -o "$tmp" "$program" --density=96 >/dev/null 2>&1 || true
child_kb=$(tail -n 1 "$tmp")
echo "one child's peak RSS:  $((child_kb / 1024)) MiB ($child_kb kB)"
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB (%d kB)", k / 1024, k }'; }
echo "parent's peak RSS:     $(mib "$parent_kb"), most of it the program's and Qt's pages, which the children share"
echo "parent's peak PSS:     $(mib "$parent_pss_kb")  (shared pages counted in proportion)"
echo "parent adds:           $(mib "$parent_private_kb")  (the most memory it wrote, private or shared with a forked child; target <= 5 MB)"
figure "four densities, parent's own memory" "$(mib "$parent_private_kb")" "one child $((child_kb / 1024)) MiB" "$(awk -v k="$parent_private_kb" 'BEGIN { printf "%.1f", k / 1024 }')" "<= 5"
echo "   load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
