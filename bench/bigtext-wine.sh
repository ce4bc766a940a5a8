#!/usr/bin/env bash
# A big text copied in a Windows program, under Wine: how long the Windows program takes to
# file and show it, from the moment the owner closed the clipboard with the whole text on it,
# and its highest resident memory meanwhile. The owner (bench/win_text_owner.c) puts the text
# on the clipboard and asks the main window's edit control for its length until it holds the
# whole text. Set up as bench/idle-wine.sh; the text is bench.sh's (numbered lines of about
# 60 characters).
#
#   bench/bigtext-wine.sh [path/to/kestrio.exe] [MiB] [runs]   (defaults: build-win/kestrio.exe, 10, 3)
# Prints each run, the median time and the first run's memory; the last lines, "result <name> <value>", are for
# scripts/bench.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build-win/kestrio.exe}")
mb=${2:-10}
runs=${3:-3}
[ -f "$program" ] || { echo "no program at $program (run make windows first)" >&2; exit 1; }
owner=$(dirname "$program")/bench/win_text_owner.exe
if [ ! -f "$owner" ] || [ "$root/bench/win_text_owner.c" -nt "$owner" ]; then
    mkdir -p "$(dirname "$owner")"
    x86_64-w64-mingw32-gcc -O2 -Wall -static -o "$owner" "$root/bench/win_text_owner.c"
fi
source "$root/bench/wine-session.sh"
start_program

text=$XS_DIR/big.txt
awk -v size="$((mb * 1048576))" 'BEGIN { line = 0; n = 0; while (n < size) { s = sprintf("%08d the quick brown fox jumps over the lazy dog, again and again", line++); print s; n += length(s) + 1 } }' >"$text"
truncate -s "$((mb * 1048576))" "$text"
rss() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$pid/status"; }

times=()
first_before=""
first_peak=""
for ((run = 1; run <= runs; run++)); do
    # Each run starts from a small text on the clipboard and in the window.
    printf 'small text %d\n' "$run" >"$XS_DIR/small.txt"
    wine "$owner" "$XS_DIR/small.txt" Kestrio 30 >/dev/null
    sleep 1
    before=$(rss VmRSS)
    echo 5 >"/proc/$pid/clear_refs"
    cpu_before=$(cpu_ns "$pid")
    shown=$(wine "$owner" "$text" Kestrio 120 | tr -d '\r')
    cpu=$((($(cpu_ns "$pid") - cpu_before) / 1000000))
    sleep 2
    peak=$(rss VmHWM)
    ms=$(sed -n 's/^shown after \([0-9]*\) ms$/\1/p' <<<"$shown")
    echo "run $run: $mb MB text ${shown:-not shown}, $cpu ms of the program's CPU; resident memory $((before / 1024)) MiB before, at most $((peak / 1024)) MiB"
    times+=("${ms:--}")
    # Later runs start with the earlier texts in the history: the first tells the memory.
    first_before=${first_before:-$before}
    first_peak=${first_peak:-$peak}
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "median of $runs: shown after $(median "${times[@]}") ms; the first run's resident memory $first_before KiB before, at most $first_peak KiB"
echo "result wine.big${mb}_shown $(median "${times[@]}")"
echo "result wine.big${mb}_peak $first_peak"
echo "result wine.big${mb}_before $first_before"
