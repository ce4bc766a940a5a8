#!/usr/bin/env bash
# What the Windows end-to-end tests share: a Wine prefix of their own, copied from the one
# the wine_prefix test makes once per run, on a private X session (scripts/xsession.sh),
# and the checks of the Linux end-to-end tests (tests/e2e/lib.sh).
#
# Wine's ways these tests live with: hot keys and key state reach a Wine program only while
# a Wine window has the X focus, so "another program" is Wine's notepad, never an X client;
# SetForegroundWindow does not move the X focus; `wine taskkill` sends WM_CLOSE; Wine drops
# CR when it hands clipboard text to X.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

export WINEDEBUG=-all
# Wine must not offer to install Mono or Gecko: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
WINE=${KESTRIO_WINE:-wine}
KESTRIO_WINE_DIR=${KESTRIO_WINE_DIR:?KESTRIO_WINE_DIR names the folder of the Wine prefix made once per run}

# A check that asks a Windows program (the probe) starts Wine each time, which takes seconds
# on a busy machine: checks here wait longer than the Linux tests' 8 s.
WINE_WAIT_SECONDS=${WINE_WAIT_SECONDS:-20}
check_soon() {
    local what=$1
    shift
    if xs_wait_for "$WINE_WAIT_SECONDS" "$@"; then
        echo "ok: $what"
    else
        fail "$what"
    fi
}

# Makes this test's prefix, a copy of the one made once per run; sets WINEPREFIX, DRIVE_C
# and WIN_HOME (the Unix path of the user's profile folder).
new_prefix() {
    [ -f "$KESTRIO_WINE_DIR/base/system.reg" ] ||
        { echo "no Wine prefix in $KESTRIO_WINE_DIR/base (the wine_prefix test makes it)" >&2; exit 1; }
    export WINEPREFIX="$XS_DIR/prefix"
    cp -a "$KESTRIO_WINE_DIR/base" "$WINEPREFIX"
    DRIVE_C="$WINEPREFIX/drive_c"
    WIN_HOME="$DRIVE_C/users/$(id -un)"
    trap wine_cleanup EXIT
}

wine_cleanup() {
    local status=$?
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    xs_cleanup
    exit "$status"
}

# The visible top-level window titled exactly $1, if any.
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }

# Waits for Kestrio's main window (titled Kestrio); sets KESTRIO_MAIN.
wait_main_window() {
    KESTRIO_MAIN=""
    xs_wait_for "${1:-15}" sh -c "xdotool search --onlyvisible --name '^Kestrio\$'" ||
        { fail "the main window did not appear"; return 1; }
    KESTRIO_MAIN=$(window_named Kestrio)
}

# Asks every running Kestrio to close (WM_CLOSE, as Windows does at a close request) and
# waits until none is left.
close_kestrio() {
    "$WINE" taskkill /im kestrio.exe >/dev/null 2>&1
    xs_wait_for "${1:-10}" sh -c "[ -z \"\$(xdotool search --name '^Kestrio\$' 2>/dev/null)\" ]"
}

# Waits for the clipboard to hold $1. Slowly: each read from X makes Wine open the Windows
# clipboard to hand the text over, and a program that opens it meanwhile is refused.
clip_soon() { clip_soon_that clip_is "$1"; }
clip_soon_that() {
    local deadline=$((SECONDS + WINE_WAIT_SECONDS))
    until "$@"; do
        ((SECONDS >= deadline)) && return 1
        sleep 0.3
    done
}

# Kestrio's visible windows, for failure reports: name and geometry.
kestrio_windows() {
    local w
    for w in $(xdotool search --onlyvisible --classname kestrio.exe 2>/dev/null); do
        printf '[%s %s] ' "$(xdotool getwindowname "$w")" "$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: //p')"
    done
}

# Starts Wine's notepad, the other program; sets NOTEPAD (its launcher's pid is not its own).
start_notepad() {
    "$WINE" notepad >/dev/null 2>&1 &
    XS_PIDS+=($!)
    xs_wait_for 20 sh -c "xdotool search --onlyvisible --name '^Untitled - Notepad\$'" ||
        { fail "notepad did not start"; return 1; }
    NOTEPAD=$(window_named "Untitled - Notepad")
}

focus_notepad() {
    xdotool windowactivate --sync "$NOTEPAD" >/dev/null 2>&1
    xs_wait_for 5 sh -c "[ \"\$(xdotool getactivewindow)\" = $NOTEPAD ]"
}

# Starts kestrio.exe in folder $1, waits for its window and its tray icon, then gives notepad
# the focus; sets KESTRIO_PID and KESTRIO_MAIN. The new window takes the focus first, and
# docking the icon briefly gives Wine's explorer the foreground: notepad is given the focus
# again until the window has seen it go (it turns translucent).
start_kestrio_wine() {
    local dir=$1
    (cd "$dir" && exec "$WINE" "$KESTRIO" >>"$dir/kestrio.log" 2>&1) &
    KESTRIO_PID=$!
    XS_PIDS+=("$KESTRIO_PID")
    wait_main_window || return 1
    xs_wait_for 3 sh -c "[ \"\$(xdotool getactivewindow)\" = $KESTRIO_MAIN ]"
    TRAY_PANEL=$(xdotool search --classname panel | head -n1)
    xs_wait_for 10 sh -c "xwininfo -tree -id $TRAY_PANEL | grep -q explorer.exe" ||
        { fail "the tray icon did not dock in the notification area"; return 1; }
    local i
    for i in 1 2 3; do
        focus_notepad
        xs_wait_for 3 main_is_translucent && return 0
        # Wine can make the window the Windows foreground without moving the X focus, and
        # activating the window X already sees as active does nothing: a click on Kestrio,
        # then one on notepad, as a user would.
        xdotool windowactivate --sync "$KESTRIO_MAIN" >/dev/null 2>&1
    done
    fail "the window stays in the focus mode while notepad has the focus; Kestrio's windows: $(kestrio_windows)"
    return 1
}
