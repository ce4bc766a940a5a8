#!/usr/bin/env bash
# Idle cost of the Windows program under Wine, beside bench/idle.sh's Linux figure: runs
# kestrio.exe on a private Xvfb (with openbox and trayer) in a copy of the tests' Wine
# prefix, while Wine's notepad has the focus and nothing happens, then prints the CPU time
# the program and the wineserver used per minute.
#
#   bench/idle-wine.sh [path/to/kestrio.exe] [seconds]   (defaults: build-win/kestrio.exe, 60)
# The Wine prefix is build-win/wine/base (the wine_prefix test makes it; so does this).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build-win/kestrio.exe}")
seconds=${2:-60}
[ -f "$program" ] || { echo "no program at $program (run make windows first)" >&2; exit 1; }
wine_dir=$(dirname "$program")/wine
[ -f "$wine_dir/base/system.reg" ] || bash "$root/scripts/wine-test.sh" prefix "$wine_dir"

source "$root/scripts/xsession.sh"
xs_start --tray || exit 1
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$XS_DIR/prefix"
cp -a "$wine_dir/base" "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; xs_cleanup' EXIT
work="$XS_DIR/work"
mkdir -p "$work"

wine notepad >/dev/null 2>&1 &
XS_PIDS+=($!)
xs_wait_for 20 sh -c "xdotool search --onlyvisible --name '^Untitled - Notepad\$'" ||
    { echo "notepad did not start" >&2; exit 1; }
(cd "$work" && exec wine "$program" >/dev/null 2>&1) &
pid=$!
XS_PIDS+=("$pid")
xs_wait_for 20 sh -c "xdotool search --onlyvisible --name '^Kestrio\$'" ||
    { echo "the program did not start" >&2; exit 1; }
sleep 2
xdotool search --onlyvisible --name '^Untitled - Notepad$' windowactivate --sync >/dev/null 2>&1 || true
xdotool mousemove 10 10
sleep 3  # start-up, the tray icon and the first ticks are not idle time

# This prefix's wineserver: the one whose folder is named after the prefix's device and inode.
server_dir=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
server=""
for p in $(pgrep wineserver || true); do
    [[ "$(readlink "/proc/$p/cwd")" == */"$server_dir" ]] && server=$p
done
# CPU time in nanoseconds, summed over a process's threads (see bench/idle.sh).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {printf "%.0f", sum}'; }
before=$(cpu_ns "$pid")
server_before=$([ -n "$server" ] && cpu_ns "$server" || echo 0)
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu_ns "$pid")
server_after=$([ -n "$server" ] && cpu_ns "$server" || echo 0)
end=$(date +%s.%N)
rss_kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")

awk -v before="$before" -v after="$after" -v sb="$server_before" -v sa="$server_after" \
    -v start="$start" -v end="$end" -v rss="$rss_kib" 'BEGIN {
        elapsed = end - start
        ms = (after - before) / 1e6
        sms = (sa - sb) / 1e6
        printf "idle for %.1f s: kestrio.exe %.1f ms of CPU, %.1f ms per minute (%.3f%% of one core)\n", elapsed, ms, ms * 60 / elapsed, ms / elapsed / 10
        printf "the wineserver meanwhile (all of the prefix): %.1f ms per minute\n", sms * 60 / elapsed
        printf "resident memory of kestrio.exe: %.1f MiB\n", rss / 1024
    }'
