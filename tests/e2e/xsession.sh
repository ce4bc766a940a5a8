#!/usr/bin/env bash
# A private X session for one test: Xvfb on a display it picks itself, openbox as the
# window manager and trayer as the notification area. Source it, then call start_xsession;
# everything it started is stopped on exit.
set -euo pipefail

XSESSION_PIDS=()
XSESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kestrio-x.XXXXXX")

stop_xsession() {
    local pid
    for ((i = ${#XSESSION_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${XSESSION_PIDS[i]}
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${XSESSION_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    XSESSION_PIDS=()
    rm -rf "$XSESSION_DIR"
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= deadline)); then
            return 1
        fi
        sleep 0.05
    done
}

start_xsession() {
    local geometry=${1:-1024x768x24}
    trap stop_xsession EXIT
    # A display number of its own, away from the low numbers people use by hand.
    local number started=0
    for _ in $(seq 1 20); do
        number=$((200 + RANDOM % 700))
        [ -e "/tmp/.X${number}-lock" ] && continue
        Xvfb ":$number" -screen 0 "$geometry" -nolisten tcp -noreset >"$XSESSION_DIR/xvfb.log" 2>&1 &
        local pid=$!
        if wait_for 10 sh -c "xdpyinfo -display :$number || ! kill -0 $pid"; then
            if kill -0 "$pid" 2>/dev/null; then
                XSESSION_PIDS+=("$pid")
                started=1
                break
            fi
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ "$started" = 1 ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$number"
    openbox --sm-disable >/dev/null 2>&1 &
    XSESSION_PIDS+=($!)
    wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        { echo "openbox did not start" >&2; return 1; }
    if [ "${XSESSION_TRAY:-1}" = 1 ]; then
        trayer --edge bottom --align left --widthtype pixel --width 120 --height 24 \
            --SetDockType true --expand false >/dev/null 2>&1 &
        XSESSION_PIDS+=($!)
        wait_for 10 sh -c 'xdotool search --classname trayer' ||
            { echo "trayer did not start" >&2; return 1; }
    fi
}
