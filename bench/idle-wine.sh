#!/usr/bin/env bash
# Idle cost of the Windows program under Wine, beside bench/idle.sh's Linux figure: runs
# kestrio.exe on a private Xvfb (with openbox and trayer) in a copy of the tests' Wine
# prefix, while Wine's notepad has the focus and nothing happens, then prints the CPU time
# and wake-ups of the program, and the CPU time of the prefix's wineserver, per minute (and
# the wineserver's over 20 s with notepad alone, before the program starts).
#
#   bench/idle-wine.sh [path/to/kestrio.exe] [seconds] [settle]
#                                     (defaults: build-win/kestrio.exe, 60, 30 s after the start)
# The Wine prefix is build-win/wine/base (the wine_prefix test makes it; so does this).
# The last lines, "result <name> <value>", are for scripts/bench.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build-win/kestrio.exe}")
seconds=${2:-60}
settle=${3:-30}
[ -f "$program" ] || { echo "no program at $program (run make windows first)" >&2; exit 1; }
source "$root/bench/wine-session.sh"

# The prefix's wineserver with notepad alone, then with Kestrio beside it.
server_alone=$([ -n "$server" ] && cpu_ns "$server" || echo 0)
sleep 20
server_alone=$(awk -v a="$server_alone" -v b="$([ -n "$server" ] && cpu_ns "$server" || echo 0)" 'BEGIN { printf "%.1f", (b - a) / 1e6 * 3 }')
start_program
sleep "$settle"

before=$(cpu_ns "$pid")
woken=$(wakeups "$pid")
server_before=$([ -n "$server" ] && cpu_ns "$server" || echo 0)
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu_ns "$pid")
woken=$(($(wakeups "$pid") - woken))
server_after=$([ -n "$server" ] && cpu_ns "$server" || echo 0)
end=$(date +%s.%N)
rss_kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")

awk -v before="$before" -v after="$after" -v sb="$server_before" -v sa="$server_after" \
    -v start="$start" -v end="$end" -v rss="$rss_kib" -v woken="$woken" -v alone="$server_alone" 'BEGIN {
        elapsed = end - start
        ms = (after - before) / 1e6
        sms = (sa - sb) / 1e6
        printf "idle for %.1f s: kestrio.exe %.1f ms of CPU, %.1f ms per minute (%.3f%% of one core)\n", elapsed, ms, ms * 60 / elapsed, ms / elapsed / 10
        printf "kestrio.exe woke %.0f times per minute\n", woken * 60 / elapsed
        printf "the wineserver meanwhile (all of the prefix): %.1f ms per minute; with notepad alone, before: %.1f\n", sms * 60 / elapsed, alone
        printf "resident memory of kestrio.exe: %.1f MiB\n", rss / 1024
        printf "result wine.idle %.1f\nresult wine.idle_wakeups %.0f\nresult wine.idle_server %.1f\nresult wine.idle_server_alone %.1f\nresult wine.rss_start %d\n", ms * 60 / elapsed, woken * 60 / elapsed, sms * 60 / elapsed, alone, rss
    }'
