#!/usr/bin/env bash
# A private X session for the demo, the benchmark and the install test: Xvfb on a free
# display between :80 and :99, openbox as the window manager and, on request, a compositor
# and trayer as the notification area. Source it. xs_start opens a session, xs_stop ends it
# with every process started in it; whatever is still running is stopped on exit.

XS_PIDS=()
XS_DIR=${XS_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/kestrio-xs.XXXXXX")}

# Waits up to $1 seconds for the command after it to succeed.
xs_wait_for() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS >= deadline)) && return 1
        sleep 0.05
    done
}

# Runs a command in the background as part of the session (it is stopped by xs_stop);
# sets XS_LAST to its pid. Output goes to $XS_DIR/<name>.log.
xs_spawn() {
    local name=$1
    shift
    "$@" >>"$XS_DIR/$name.log" 2>&1 &
    XS_LAST=$!
    XS_PIDS+=("$XS_LAST")
}

# The pids of a process's descendants, deepest last.
xs_descendants() {
    local pid child
    for pid in "$@"; do
        for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do
            echo "$child"
            xs_descendants "$child"
        done
    done
}

# Stops what the session started, newest first, with whatever those processes started.
xs_stop() {
    local i pid family
    for ((i = ${#XS_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${XS_PIDS[i]}
        family=$(xs_descendants "$pid")
        kill "$pid" $family 2>/dev/null || true
    done
    for pid in "${XS_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    XS_PIDS=()
}

xs_cleanup() {
    xs_stop
    [ -n "${XS_KEEP_DIR:-}" ] || rm -rf "$XS_DIR"
}
trap xs_cleanup EXIT
trap 'exit 130' INT TERM

# xs_start [--tray] [--compositor] [--geometry WxHxD]: sets and exports DISPLAY.
xs_start() {
    local tray=0 compositor=0 geometry=1024x768x24
    while [ $# -gt 0 ]; do
        case $1 in
            --tray) tray=1 ;;
            --compositor) compositor=1 ;;
            --geometry) geometry=$2; shift ;;
            *) echo "xs_start: unknown option $1" >&2; return 2 ;;
        esac
        shift
    done
    local number pid started=0
    for number in $(seq 80 99); do
        [ -e "/tmp/.X${number}-lock" ] && continue
        Xvfb ":$number" -screen 0 "$geometry" -nolisten tcp -noreset +extension Composite \
            >"$XS_DIR/xvfb-$number.log" 2>&1 &
        pid=$!
        # Another session may take the number between the test and the start: Xvfb then ends.
        if xs_wait_for 10 sh -c "xdpyinfo -display :$number || ! kill -0 $pid" && kill -0 "$pid" 2>/dev/null; then
            XS_PIDS+=("$pid")
            started=1
            break
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    ((started)) || { echo "no free display between :80 and :99" >&2; return 1; }
    export DISPLAY=":$number"
    # No session bus: every program then uses the X11 tray protocol, which trayer speaks.
    unset DBUS_SESSION_BUS_ADDRESS
    xs_spawn openbox openbox --sm-disable
    xs_wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        { echo "openbox did not start" >&2; return 1; }
    if ((compositor)); then
        xs_spawn xcompmgr xcompmgr
        sleep 0.3
        kill -0 "$XS_LAST" 2>/dev/null || { echo "xcompmgr did not start" >&2; return 1; }
    fi
    if ((tray)); then
        xs_start_tray || return 1
    fi
}

# Starts trayer as the notification area; sets XS_TRAYER (its window) and XS_TRAYER_PID.
xs_start_tray() {
    xs_spawn trayer trayer --edge bottom --align left --widthtype pixel --width 120 --height 24 \
        --SetDockType true --expand false --transparent false --tint 0x333333
    XS_TRAYER_PID=$XS_LAST
    xs_wait_for 10 sh -c 'xdotool search --classname trayer' ||
        { echo "trayer did not start" >&2; return 1; }
    XS_TRAYER=$(xdotool search --classname trayer | head -n1)
}

# Installs the Debian packages given that are missing (apt-get; sudo when not root).
xs_need_packages() {
    local missing=() p sudo=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
