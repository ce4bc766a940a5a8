#!/usr/bin/env bash
# Under Wine: a template typed in the focused Kestrio window survives a close request and a
# restart, and the data file after exit is exactly what its format says (the line break
# typed in a Windows edit control is CR LF).
source "$(dirname "$0")/winlib.sh"
PROBE=${KESTRIO_WINPROBE:?KESTRIO_WINPROBE names the test probe}
xs_start --tray || exit 1
new_prefix
set +e

dir=$(new_folder app)
probe() { "$WINE" "$PROBE" "$@" 2>/dev/null; }
shown_is() { [ "$(probe text Kestrio 1000)" == "$1" ]; }
windows_clipboard_is() { [ "$(probe clipboard)" == "$1" ]; }

start_notepad || finish
starts=0
start() {
    # A text on the clipboard at start makes the history the current group, so that the red
    # group is one step (Ctrl+Right) away. Wine takes a new X clipboard in a while after it
    # changed, and a late one would be captured over the red group: each start copies a text
    # of its own, and Kestrio starts once it is on the Windows clipboard.
    local seed="seed $((++starts))"
    clip_set "$seed"
    clip_soon_that windows_clipboard_is "$seed" || fail "Wine did not take in the X clipboard"
    start_kestrio_wine "$dir" || finish
    check_soon "the window shows the text copied before the start" shown_is "$seed"
    echo "ok: started, and out of the focus mode once notepad has the focus"
}

stop() {
    close_kestrio 10 || fail "Kestrio did not close on WM_CLOSE"
    wait "$KESTRIO_PID"
    check_eq "Kestrio exits with status 0 after WM_CLOSE" 0 "$?"
}

start
# The toggle-focus hot key makes the window the foreground window of Windows; Wine does not
# move the X focus with it, so the test does, as a click on the window would.
xdotool key ctrl+shift+f
check_soon "the toggle-focus hot key makes the window opaque (the focus mode)" \
    sh -c "! xprop -id $KESTRIO_MAIN _NET_WM_WINDOW_OPACITY | grep -q ' = '"
xdotool windowactivate --sync "$KESTRIO_MAIN"
xdotool key ctrl+Right
check_soon "the red group is current" shown_is ""
# A template of two lines with a backslash in it.
xdotool type --delay 30 'hello'
xdotool key Return
xdotool type --delay 30 'C:\new'
check_soon "the window holds the typed text" shown_is $'hello\r\nC:\\new'
stop

expected='left:624, top:688, right:1024, bottom:768
iconNotif:1
alphaDefault:100, alphaMouse:30 alphaActive:200
ctrl:1, shift:0, alt:0, win:0
hotKey:A26, A28, A25, A27, B4D, B46
List:200, 100
textNum:32, 32, 32, 32
1:0:hello\r\nC:\\new'
check_eq "the data file after exit" "$expected" "$(tr -d '\r' <"$dir/Kestrio.dat")"
check_eq "the data file ends with a line end" "0a" "$(tail -c1 "$dir/Kestrio.dat" | od -An -tx1 | tr -d ' ')"
saved=$(od -An -c "$dir/Kestrio.dat")

# A restart reads it back: the red template is there, CR LF and all.
start
xdotool key ctrl+Right
check_soon "the red template is back after the restart" shown_is $'hello\r\nC:\\new'
check_eq "and goes on the clipboard (X sees it without CR)" yes "$(clip_soon $'hello\nC:\\new' && echo yes || echo no)"
stop
check_eq "the data file after the second run is the same" "$saved" "$(od -An -c "$dir/Kestrio.dat")"
finish
