#!/usr/bin/env bash
# Whole-process figures of Kestrio beside two other clipboard managers, CopyQ (event-driven,
# Qt) and Parcellite (GTK), and beside a bare Qt 6 window with a tray icon (the memory floor).
# Each runs alone under its own private Xvfb with openbox and trayer, one after the other,
# and is measured from outside with /proc, xdotool, xwininfo, xprop and xclip only.
#
#   scripts/bench.sh <build dir> [output folder]      (default output: <build dir>/bench)
#
# Prints a table and writes it, with the raw figures, to the output folder. The peers are
# installed from Debian's packages here when missing; the program never depends on them.
# Environment: BENCH_IDLE_SECONDS (default 60), BENCH_IDLE_SETTLE (seconds after the start
# that are not idle time, default 30), BENCH_ONLY="kestrio copyq ..." (default all),
# BENCH_PARTS="start idle captures big hung wine" (default all): the groups of rows to measure.
# The part "wine" measures the Windows program under Wine (bench/idle-wine.sh and
# bench/bigtext-wine.sh), BENCH_WINDOWS (default build-win/kestrio.exe), beside Kestrio's
# Linux figures; it is left out when that program is not built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:?usage: scripts/bench.sh <build dir> [output folder]}")
out=${2:-$build/bench}
idle_seconds=${BENCH_IDLE_SECONDS:-60}
idle_settle=${BENCH_IDLE_SETTLE:-30}
subjects=${BENCH_ONLY:-kestrio copyq parcellite floor}
parts=" ${BENCH_PARTS:-start idle captures big hung wine} "
windows_program=${BENCH_WINDOWS:-$root/build-win/kestrio.exe}
part() { [[ $parts == *" $1 "* ]]; }
capture_gap_ms=150
kestrio=$build/kestrio
[ -x "$kestrio" ] || { echo "no program at $kestrio (run make build first)" >&2; exit 1; }
mkdir -p "$out"
out=$(realpath "$out")

source "$root/scripts/xsession.sh"
xs_need_packages copyq parcellite xvfb openbox trayer xdotool xclip x11-utils

# ---- The floor program ---------------------------------------------------------------------------
floor=$build/bench/floor/kestrio_floor
if [ ! -x "$floor" ]; then
    cmake -S "$root/bench/floor" -B "$build/bench-floor" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build/bench-floor" -j 2 >/dev/null
    floor=$build/bench-floor/kestrio_floor
fi
# The big texts are offered by the tests' clipboard owner, which tells when its last byte went.
text_owner=$build/tests/conformance/kestrio_test_owner
[ -x "$text_owner" ] || cmake --build "$build" --target kestrio_test_owner >/dev/null
hung_owner=$build/bench/hung_owner
if [ ! -x "$hung_owner" ] || [ "$root/bench/hung_owner.c" -nt "$hung_owner" ]; then
    mkdir -p "$build/bench"
    cc -O2 -Wall -o "$hung_owner" "$root/bench/hung_owner.c" -lX11
fi

# ---- Measuring from outside ----------------------------------------------------------------------
now_ms() { local t=$EPOCHREALTIME; echo $((${t/./} / 1000)); }

# A process and everything it started.
tree() { echo "$1"; xs_descendants "$1"; }

# CPU time of a process tree in nanoseconds. The per-thread run times are exact but lose
# threads that ended; the per-process totals keep those but count in clock ticks. Both are
# returned so that a phase can take the larger difference.
cpu_ns() {
    local sched=0 ticks=0 pid task run rest stat
    for pid in $(tree "$1"); do
        for task in /proc/"$pid"/task/*/schedstat; do
            read -r run rest <"$task" 2>/dev/null && sched=$((sched + run))
        done
        # Fields after the command's name, from the state on: utime, stime, cutime, cstime
        # are the 12th to the 15th.
        read -r -a stat <<<"$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null)" || continue
        ((${#stat[@]} > 14)) && ticks=$((ticks + stat[11] + stat[12] + stat[13] + stat[14]))
    done
    echo "$sched $((ticks * 1000000000 / $(getconf CLK_TCK)))"
}
# Times a process tree was woken after it waited: voluntary context switches of its threads.
wakeups() {
    local total=0 pid value
    for pid in $(tree "$1"); do
        value=$(cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches:/ { sum += $2 } END { print sum + 0 }')
        total=$((total + value))
    done
    echo "$total"
}
# Milliseconds of CPU between two cpu_ns readings.
cpu_ms_between() {
    local s1 t1 s2 t2
    read -r s1 t1 <<<"$1"
    read -r s2 t2 <<<"$2"
    local sched=$((s2 - s1)) ticks=$((t2 - t1))
    awk -v a="$sched" -v b="$ticks" 'BEGIN { printf "%.1f", (b > a + 20e6 ? b : a) / 1e6 }'
}

# Resident memory of a process tree in KiB: now (VmRSS) or at its highest (VmHWM).
rss_kib() {
    local total=0 pid value field=${2:-VmRSS}
    for pid in $(tree "$1"); do
        value=$(awk -v f="$field:" '$1 == f { print $2 }' "/proc/$pid/status" 2>/dev/null) || continue
        total=$((total + ${value:-0}))
    done
    echo "$total"
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# Is a program's tray icon embedded and shown in trayer's panel?
tray_icon_shown() {
    local panel id
    panel=$(xdotool search --classname '^panel$' 2>/dev/null | head -n1) || return 1
    for id in $(xwininfo -tree -id "$panel" | awk '/^        0x/ { print $1 }'); do
        xwininfo -id "$id" | grep -q 'IsViewable' && return 0
    done
    return 1
}
tray_icon_gone() { ! tray_icon_shown; }
kestrio_window_shown() {
    local w
    for w in $(xdotool search --all --pid "$1" --classname kestrio-main 2>/dev/null); do
        xwininfo -id "$w" | grep -q 'IsViewable' && return 0
    done
    return 1
}
floor_window_shown() {
    local w
    for w in $(xdotool search --all --pid "$1" --name '^floor$' 2>/dev/null); do
        xwininfo -id "$w" | grep -q 'IsViewable' && return 0
    done
    return 1
}

# Milliseconds until the command after the limit succeeds, polled every 10 ms; "-" if never.
ms_until() {
    local start=$1 limit=$2
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS >= deadline)) && { echo -; return 0; }
        sleep 0.01
    done
    echo $(($(now_ms) - start))
}

median() {
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Puts a text on the clipboard the way a copying program does: xclip owns the selection
# until the next text takes it (it ends then by itself).
clip_set_file() {
    xclip -quiet -selection clipboard -i "$1" >/dev/null 2>&1 &
    XS_PIDS+=($!)
}
clip_set() {
    printf '%s' "$1" >"$XS_DIR/clip.txt"
    clip_set_file "$XS_DIR/clip.txt"
}

# Copies texts first..last, one every $capture_gap_ms milliseconds, each unique.
copy_series() {
    local first=$1 last=$2 i next
    next=$(now_ms)
    for ((i = first; i <= last; i++)); do
        clip_set "bench capture $i of the series $$"
        next=$((next + capture_gap_ms))
        local wait=$((next - $(now_ms)))
        ((wait > 0)) && sleep "$(awk -v ms="$wait" 'BEGIN { printf "%.3f", ms / 1000 }')"
    done
    # The last text gets the same time to be filed as the others.
    sleep "$(awk -v ms="$capture_gap_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
}

# ---- How many captures each program filed --------------------------------------------------------
# Kestrio: holding Ctrl (the activation chord) shows a balloon naming the current entry, which
# after a capture is the newest one: its serial counts the captures filed since start-up.
filed_kestrio() {
    xdotool keydown ctrl
    local text="" limit=$((SECONDS + 5)) w
    while [ -z "$text" ] && ((SECONDS < limit)); do
        sleep 0.1
        for w in $(xdotool search --onlyvisible --classname kestrio-balloon 2>/dev/null); do
            text=$(xprop -id "$w" WM_NAME | sed -n 's/^WM_NAME([A-Z_0-9]*) = "\([0-9]*\) .*/\1/p')
        done
    done
    xdotool keyup ctrl
    echo $((10#${text:-0}))
}
filed_copyq() { copyq count 2>/dev/null || echo 0; }
# Parcellite writes its history file on each change; each text stands in it twice.
filed_parcellite() {
    local file=$XDG_DATA_HOME/parcellite/history
    [ -f "$file" ] || { echo 0; return; }
    grep -a -o "bench capture [0-9]* of the series $$" "$file" | sort -u | wc -l
}

# ---- Big texts and a hung owner ------------------------------------------------------------------
# Samples the main thread's system call every millisecond: while the event loop waits it sits
# in poll(2); any other state is work (a stall, from the user's side).
sample_main_thread() {
    local pid=$1 file=$2 call rest
    exec {tick}<> <(:)
    while [ -e "/proc/$pid" ]; do
        read -r call rest <"/proc/$pid/task/$pid/syscall" 2>/dev/null || break
        echo "$EPOCHREALTIME $call"
        read -r -t 0.001 -u "$tick" || true
    done >"$file"
}

# The serial of the entry Kestrio's capture balloon names, or nothing while none is shown.
kestrio_balloon_serial() {
    local w text
    for w in $(xdotool search --onlyvisible --classname kestrio-balloon 2>/dev/null); do
        text=$(xprop -id "$w" WM_NAME | sed -n 's/^WM_NAME([A-Z_0-9]*) = "\([0-9]*\) .*/\1/p')
        [ -n "$text" ] && echo $((10#$text)) && return
    done
}

# How many entries a program's history holds, counted so that the next capture adds one.
# Kestrio: the serial of its newest entry. CopyQ: its item count, after emptying its history
# (it stops counting at its limit).
history_mark() {
    case $1 in
        kestrio) filed_kestrio ;;
        copyq)
            copyq eval 'for (var i = size() - 1; i >= 0; --i) remove(i)' >/dev/null 2>&1 || true
            copyq count 2>/dev/null || echo 0 ;;
    esac
}
# Milliseconds from $2 until the program has filed entry $3 (as history_mark counts), "-"
# after $4 seconds.
ms_until_filed() {
    local name=$1 start=$2 want=$3 limit=$4 have
    local deadline=$((SECONDS + limit))
    while ((SECONDS < deadline)); do
        case $name in
            kestrio) have=$(kestrio_balloon_serial) ;;
            copyq) have=$(copyq count 2>/dev/null) ;;
        esac
        [ -n "$have" ] && ((have >= want)) && { echo $(($(now_ms) - start)); return; }
        sleep 0.02
    done
    echo -
}

# Longest gap between two samples in poll(2) (7) or ppoll(2) (271) from $2 on, and the end
# of the last gap longer than 20 ms, in ms after $2: the text is laid out and painted and the
# program waits again.
stalls() {
    awk -v start="$2" '
        $1 >= start && ($2 == 7 || $2 == 271) {
            if (last != "") { gap = $1 - last; if (gap > longest) longest = gap; if (gap > 0.02) busy = $1 - start }
            last = $1
        }
        END { printf "%.0f %.0f\n", longest * 1000, busy * 1000 }' "$1"
}

# Resets the highest RSS of a process tree, so that VmHWM then tells a phase's peak.
reset_peak_rss() {
    local pid
    for pid in $(tree "$1"); do echo 5 >"/proc/$pid/clear_refs" 2>/dev/null || true; done
}

# Writes a text of $2 MiB (numbered lines of about 60 characters) to the file $1.
write_big_text() {
    awk -v size="$(($2 * 1048576))" 'BEGIN { line = 0; n = 0; while (n < size) { s = sprintf("%08d the quick brown fox jumps over the lazy dog, again and again", line++); print s; n += length(s) + 1 } }' >"$1"
    truncate -s "$(($2 * 1048576))" "$1"
}

# How long xclip -o takes to read the big texts from xclip, with no clipboard program
# running: the plain transfer time, to set the programs' times against.
plain_transfer_rows() {
    xs_start
    local mb start owner
    for mb in 10 50; do
        write_big_text "$XS_DIR/big.txt" "$mb"
        xclip -quiet -selection clipboard -i "$XS_DIR/big.txt" >/dev/null 2>&1 &
        owner=$!
        XS_PIDS+=("$owner")
        # xclip reads the whole file before it takes the clipboard.
        xs_wait_for 30 xclip -o -selection clipboard -t TARGETS
        start=$(now_ms)
        timeout 60 xclip -o -selection clipboard >/dev/null 2>&1 && result[xclip.big${mb}]=$(($(now_ms) - start))
        kill "$owner" 2>/dev/null || true
    done
    xs_stop
}

# Copies a text of $3 MiB and sets result[name.big<size>_{shown,after_last,stall,peak,before}].
big_text() {
    local name=$1 pid=$2 mb=$3 file=$XS_DIR/big.txt samples=$XS_DIR/samples.txt
    write_big_text "$file" "$mb"
    local want=$(($(history_mark "$name") + 1))
    sleep 1
    result[$name.big${mb}_before]=$(rss_kib "$pid")
    reset_peak_rss "$pid"
    sample_main_thread "$pid" "$samples" &
    local sampler=$!
    XS_PIDS+=("$sampler")
    sleep 0.3
    local start_s=$EPOCHREALTIME start
    start=$(now_ms)
    # In pieces of 256 KiB, as fast as the reader takes them; "sent <time>" marks the last.
    "$text_owner" --slowly 0 --piece 262144 UTF8_STRING=@"$file" >"$XS_DIR/owner.log" 2>&1 &
    XS_PIDS+=($!)
    local filed
    filed=$(ms_until_filed "$name" "$start" "$want" 90)
    sleep 3
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    local longest busy
    read -r longest busy <<<"$(stalls "$samples" "$start_s")"
    result[$name.big${mb}_stall]=$longest
    if [ "$filed" != - ]; then
        result[$name.big${mb}_shown]=$((filed > busy ? filed : busy))
        local last
        last=$(sed -n 's/^sent //p' "$XS_DIR/owner.log" | head -n1)
        [ -n "$last" ] && result[$name.big${mb}_after_last]=$(awk -v s="$start" -v d="${result[$name.big${mb}_shown]}" \
            -v l="$last" 'BEGIN { printf "%d", s + d - l * 1000 }')
    fi
    result[$name.big${mb}_peak]=$(rss_kib "$pid" VmHWM)
    # The next rows start from a small clipboard again.
    clip_set "after the big text $mb"
    sleep 1
}

# An owner that never answers holds the clipboard for 3 s, then a real copy follows:
# the longest stall from the hung owner's start until the real copy is filed, and the time
# from the real copy to its filing.
hung_owner_rows() {
    local name=$1 pid=$2 samples=$XS_DIR/samples.txt
    local want=$(($(history_mark "$name") + 1))
    sleep 1
    sample_main_thread "$pid" "$samples" &
    local sampler=$!
    XS_PIDS+=("$sampler")
    sleep 0.3
    local start_s=$EPOCHREALTIME
    "$hung_owner" 30 >"$XS_DIR/hung.log" 2>&1 &
    XS_PIDS+=($!)
    sleep 3
    local start
    start=$(now_ms)
    clip_set "bench copy after a hung owner $$"
    result[$name.hung_next]=$(ms_until_filed "$name" "$start" "$want" 30)
    sleep 1
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    local longest busy
    read -r longest busy <<<"$(stalls "$samples" "$start_s")"
    result[$name.hung_stall]=$longest
}

# ---- One program, from start to stop -------------------------------------------------------------
declare -A result

measure() {
    local name=$1
    echo "== $name" >&2
    xs_start --tray
    local home=$XS_DIR/home-$name
    mkdir -p "$home/.config" "$home/.local/share" "$home/run"
    chmod 700 "$home/run"
    export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/run
    # Each keeps up to 256 texts (Kestrio's largest history), so that memory after 256
    # captures compares the same amount of history.
    local command=()
    case $name in
        kestrio)
            mkdir -p "$home/work"
            printf 'textNum:256, 32, 32, 32\n' >"$home/work/Kestrio.dat"
            command=("$kestrio") ;;
        copyq)
            mkdir -p "$XDG_CONFIG_HOME/copyq"
            printf '[Options]\nmaxitems=256\n' >"$XDG_CONFIG_HOME/copyq/copyq.conf"
            command=(copyq) ;;
        parcellite)
            mkdir -p "$XDG_CONFIG_HOME/parcellite"
            printf '[rc]\nhistory_limit=256\nsave_history=true\n' >"$XDG_CONFIG_HOME/parcellite/parcelliterc"
            command=(parcellite) ;;
        floor) command=("$floor") ;;
    esac

    xs_spawn other xmessage -geometry 300x60+40+40 -name other "another program"
    xs_wait_for 10 sh -c 'xdotool search --classname other'
    xdotool mousemove 10 10

    local folder=$home
    [ "$name" == kestrio ] && folder=$home/work
    # Three starts, the median counts: the first start of a session pays for cold caches.
    local run pid windows=() trays=() runs=3
    part start || runs=1
    for ((run = 1; run <= runs; run++)); do
        local start
        start=$(now_ms)
        (cd "$folder" && exec "${command[@]}" >>"$XS_DIR/$name.log" 2>&1) &
        pid=$!
        XS_PIDS+=("$pid")
        case $name in
            kestrio) windows+=("$(ms_until "$start" 20 kestrio_window_shown "$pid")") ;;
            floor) windows+=("$(ms_until "$start" 20 floor_window_shown "$pid")") ;;
            *) windows+=(-) ;;
        esac
        trays+=("$(ms_until "$start" 20 tray_icon_shown)")
        ((run == runs)) && break
        sleep 1
        kill -TERM "$pid"
        wait "$pid" 2>/dev/null || true
        xs_wait_for 10 tray_icon_gone || true
    done
    if part start; then
        result[$name.window]=$(median "${windows[@]}")
        result[$name.tray]=$(median "${trays[@]}")
    fi
    sleep 3
    result[$name.rss_start]=$(rss_kib "$pid")

    # Idle: another program has the focus, the cursor is still and far from every window.
    # What a program does once after its start (Qt flushes its pixmap cache half a minute
    # after the window icon is set) is not idle time.
    xdotool search --classname other windowactivate --sync >/dev/null 2>&1 || true
    xdotool mousemove 10 10
    sleep 2
    local before after
    if part idle; then
        sleep "$idle_settle"
        local woken
        before=$(cpu_ns "$pid")
        woken=$(wakeups "$pid")
        sleep "$idle_seconds"
        after=$(cpu_ns "$pid")
        woken=$(($(wakeups "$pid") - woken))
        result[$name.idle]=$(awk -v ms="$(cpu_ms_between "$before" "$after")" -v s="$idle_seconds" \
            'BEGIN { printf "%.1f", ms * 60 / s }')
        result[$name.idle_wakeups]=$(awk -v n="$woken" -v s="$idle_seconds" 'BEGIN { printf "%.0f", n * 60 / s }')
    fi

    if [ "$name" != floor ] && part captures; then
        local count_before
        count_before=$("filed_$name")
        before=$(cpu_ns "$pid")
        copy_series 1 100
        after=$(cpu_ns "$pid")
        result[$name.cpu100]=$(cpu_ms_between "$before" "$after")
        sleep 1
        result[$name.filed]=$(($("filed_$name") - count_before))
        copy_series 101 256
        sleep 1
        result[$name.rss_256]=$(rss_kib "$pid")
    fi
    result[$name.peak]=$(rss_kib "$pid" VmHWM)
    if [ "$name" == kestrio ] || [ "$name" == copyq ]; then
        if part big; then
            big_text "$name" "$pid" 10
            big_text "$name" "$pid" 50
        fi
        part hung && hung_owner_rows "$name" "$pid"
    fi

    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    cp "$XS_DIR/$name.log" "$out/$name.log" 2>/dev/null || true
    xs_stop
}

# The Windows program under Wine: each script prints "result <key> <value>" lines.
wine_rows() {
    local script line
    for script in idle-wine bigtext-wine; do
        echo "== $script" >&2
        bash "$root/bench/$script.sh" "$windows_program" >"$out/$script.log" 2>&1 ||
            echo "$script failed (see $out/$script.log)" >&2
        while read -r line; do
            read -r _ key value <<<"$line"
            result[$key]=$value
        done < <(grep '^result ' "$out/$script.log" | tr -d '\r')
    done
}

part big && plain_transfer_rows
for subject in $subjects; do
    measure "$subject"
done
if part wine && [ -f "$windows_program" ]; then
    wine_rows
fi

# ---- The table -----------------------------------------------------------------------------------
value() { echo "${result[$1.$2]:--}"; }
ratio() {
    local a=$1 b=$2
    awk -v a="$a" -v b="$b" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'
}
row() {
    local label=$1 key=$2 unit=${3:-}
    local k c p f
    k=$(value kestrio "$key")
    c=$(value copyq "$key")
    p=$(value parcellite "$key")
    f=$(value floor "$key")
    if [ "$unit" == mib ]; then
        for v in k c p f; do [ "${!v}" != - ] && printf -v "$v" '%s' "$(mib "${!v}")"; done
    fi
    printf '| %-41s | %9s | %9s | %10s | %9s | %8s | %10s |\n' "$label" "$k" "$c" "$p" "$f" \
        "$(ratio "$k" "$c")" "$(ratio "$k" "$p")"
}
{
    echo "Kestrio $(git -C "$root" describe --always --dirty 2>/dev/null || echo) beside $(copyq --version 2>/dev/null | head -n1 | sed 's/CopyQ Clipboard Manager/CopyQ/'), Parcellite $(dpkg-query -W -f='${Version}' parcellite) and a bare Qt $(dpkg-query -W -f='${Version}' libqt6core6 | cut -d+ -f1) window with a tray icon"
    echo "$(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n1), Linux $(uname -r); idle over ${idle_seconds} s from ${idle_settle} s after the start; captures ${capture_gap_ms} ms apart"
    echo
    printf '| %-41s | %9s | %9s | %10s | %9s | %8s | %10s |\n' figure Kestrio CopyQ Parcellite "Qt floor" "K/CopyQ" "K/Parcell."
    echo "|-------------------------------------------|-----------|-----------|------------|-----------|----------|------------|"
    row "idle CPU, ms per minute" idle
    row "idle wake-ups per minute" idle_wakeups
    row "RSS after start, MiB" rss_start mib
    row "RSS after 256 captures, MiB" rss_256 mib
    row "highest RSS so far, MiB" peak mib
    row "CPU per 100 captures, ms" cpu100
    row "captures filed, of 100" filed
    row "start to main window mapped, ms" window
    row "start to tray icon shown, ms" tray
    for mb in 10 50; do
        row "$mb MB text, filed and shown after, ms" "big${mb}_shown"
        row "$mb MB text, shown after the last byte, ms" "big${mb}_after_last"
        row "$mb MB text, longest event-loop stall, ms" "big${mb}_stall"
        row "$mb MB text, RSS before, MiB" "big${mb}_before" mib
        row "$mb MB text, highest RSS, MiB" "big${mb}_peak" mib
    done
    row "hung owner: longest event-loop stall, ms" hung_stall
    row "hung owner: next copy filed after, ms" hung_next
    echo
    echo "RSS and CPU are whole-process figures: the program and every process it started (CopyQ runs"
    echo "a clipboard monitor process beside its server). Each program keeps up to 256 history entries."
    echo "CPU per 100 captures counts everything the program did in those 15 s, its idle work included."
    echo "Start times are the median of three starts. Ratios are Kestrio's figure over the peer's."
    echo "Big texts: the time runs from the copy (the test owner starting) until the entry is filed and"
    echo "the program waits again, and from the owner's last byte to the same moment; with no"
    echo "clipboard program running, xclip -o reads them from xclip in"
    echo "$(value xclip big10) ms (10 MB) and $(value xclip big50) ms (50 MB). The highest RSS is the peak while"
    echo "that text was taken in. A hung owner holds the clipboard 3 s without answering before a"
    echo "real copy follows. CopyQ's filing is seen through its command line."
    if [ -n "${result[wine.idle]:-}${result[wine.big10_shown]:-}" ]; then
        wine_row() {
            local w=${result[wine.$2]:--} k=${result[kestrio.$2]:--}
            if [ "${3:-}" == mib ]; then
                [ "$w" != - ] && w=$(mib "$w")
                [ "$k" != - ] && k=$(mib "$k")
            fi
            printf '| %-41s | %14s | %9s |\n' "$1" "$w" "$k"
        }
        echo
        echo "The Windows program $(basename "$windows_program") under $(wine --version 2>/dev/null), with Wine's notepad in front"
        echo
        printf '| %-41s | %14s | %9s |\n' figure "Windows, Wine" "Linux"
        echo "|-------------------------------------------|----------------|-----------|"
        wine_row "idle CPU, ms per minute" idle
        wine_row "idle wake-ups per minute" idle_wakeups
        wine_row "RSS after start, MiB" rss_start mib
        wine_row "10 MB text: filed and shown after, ms" big10_shown
        wine_row "10 MB text: RSS before, MiB" big10_before mib
        wine_row "10 MB text: highest RSS, MiB" big10_peak mib
        echo
        echo "Under Wine the prefix's wineserver works for the program too: $(value wine idle_server) ms of CPU per"
        echo "minute while it idled, $(value wine idle_server_alone) with notepad alone. The Windows program's big text"
        echo "runs from the moment its owner (bench/win_text_owner.c) closed the clipboard with the whole"
        echo "text on it until the main window's edit control holds it all (median of three; the RSS is"
        echo "the first run's, from the program's start)."
    fi
} | tee "$out/results.md"
