# What the Windows program's benchmarks under Wine share (source it, with `root` the source
# tree and `program` kestrio.exe): a private Xvfb with openbox and trayer, a copy of the
# tests' Wine prefix and Wine's notepad; start_program starts kestrio.exe in a folder of its
# own and gives notepad the focus. Sets `server` (the prefix's wineserver, or nothing) and,
# once started, `pid` (kestrio.exe's process).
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
xdotool mousemove 10 10
# This prefix's wineserver: the one whose folder is named after the prefix's device and inode.
server_dir=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
server=""
for p in $(pgrep wineserver || true); do
    [[ "$(readlink "/proc/$p/cwd")" == */"$server_dir" ]] && server=$p
done

# Starts kestrio.exe and gives notepad the focus back once the program has settled.
start_program() {
    (cd "$work" && exec wine "$program" >/dev/null 2>&1) &
    pid=$!
    XS_PIDS+=("$pid")
    xs_wait_for 20 sh -c "xdotool search --onlyvisible --name '^Kestrio\$'" ||
        { echo "the program did not start" >&2; exit 1; }
    sleep 2
    xdotool search --onlyvisible --name '^Untitled - Notepad$' windowactivate --sync >/dev/null 2>&1 || true
    xdotool mousemove 10 10
    sleep 3  # start-up, the tray icon and the first ticks are done
}

# CPU time in nanoseconds, summed over a process's threads: an idle program uses so little
# that the clock ticks of /proc/PID/stat (10 ms each) would round it away.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {printf "%.0f", sum}'; }
# Times the process was woken after it waited, summed over its threads.
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches:/ {sum += $2} END {print sum + 0}'; }
