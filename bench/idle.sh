#!/usr/bin/env bash
# Idle cost of the desktop program: runs it under a private Xvfb (with openbox and trayer)
# while another program has the focus and nothing happens, then prints the CPU time it
# used and the times it woke per minute, and its resident memory.
#
#   bench/idle.sh [path/to/kestrio] [seconds] [settle]   (defaults: build/kestrio, 60, 30)
# The first `settle` seconds after the start are not idle time: Qt flushes its pixmap cache
# once half a minute after the window icon is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/kestrio}")
seconds=${2:-60}
settle=${3:-30}
[ -x "$program" ] || { echo "no program at $program (run make first)" >&2; exit 1; }

source "$root/scripts/xsession.sh"
xs_start --tray || exit 1
work="$XS_DIR/work"
mkdir -p "$work"

xmessage -geometry 300x60+40+40 -name other "another program" &
XS_PIDS+=($!)
(cd "$work" && exec "$program" 2>/dev/null) &
pid=$!
XS_PIDS+=("$pid")
xs_wait_for 10 sh -c "xdotool search --all --pid $pid --classname kestrio-main" ||
    { echo "the program did not start" >&2; exit 1; }
sleep 1
xdotool search --classname other windowactivate --sync >/dev/null 2>&1 || true
xdotool mousemove 10 10
sleep "$settle"

# CPU time in nanoseconds, summed over the program's threads: an idle program uses so
# little that the clock ticks of /proc/PID/stat (10 ms each) would round it away.
cpu_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{sum += $1} END {printf "%.0f", sum}'; }
# Times the process was woken after it waited, summed over its threads.
wakeups() { cat /proc/"$pid"/task/*/status | awk '/^voluntary_ctxt_switches:/ {sum += $2} END {print sum + 0}'; }
before=$(cpu_ns)
woken=$(wakeups)
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu_ns)
woken=$(($(wakeups) - woken))
end=$(date +%s.%N)
rss_kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")

awk -v before="$before" -v after="$after" -v start="$start" -v end="$end" \
    -v rss="$rss_kib" -v woken="$woken" 'BEGIN {
        elapsed = end - start
        ms = (after - before) / 1e6
        printf "idle for %.1f s: %.1f ms of CPU, %.1f ms per minute (%.3f%% of one core)\n", elapsed, ms, ms * 60 / elapsed, ms / elapsed / 10
        printf "woke %.0f times per minute\n", woken * 60 / elapsed
        printf "resident memory: %.1f MiB\n", rss / 1024
    }'
