#!/usr/bin/env bash
# A template edited in the focused window survives SIGTERM and a restart, and the data
# file after exit is exactly what its format says.
source "$(dirname "$0")/lib.sh"
xs_start --tray || exit 1
set +e

dir=$(new_folder app)
start_other
# A text on the clipboard at start makes the history the current group.
clip_set seed
start_kestrio "$dir" || finish
focus_other
check_soon "out of the focus mode" main_is_translucent

# The toggle-focus hot key brings the window forward with the focus in its edit control.
xdotool key ctrl+shift+f
check_soon "the toggle-focus hot key gives the window the focus" \
    sh -c "[ \"\$(xdotool getactivewindow)\" = $KESTRIO_MAIN ]"
check_soon "the focused window is opaque" sh -c "xprop -id $KESTRIO_MAIN _NET_WM_WINDOW_OPACITY | grep -q '= 4294967295'"

# To the red group, and type a template of two lines with a backslash in it.
xdotool keydown ctrl key Right
check_soon "the red group's first template is current" balloon_names R00
xdotool keyup ctrl
before=$(user_time)
xdotool type --delay 30 'hello'
xdotool key Return
xdotool type --delay 30 'C:\new'
check_soon "the program has handled the typed keys" keys_handled "$before"

stop_kestrio
check_eq "the program ends on SIGTERM" 0 "$STOP_STATUS"
expected='left:624, top:688, right:1024, bottom:768
iconNotif:1
alphaDefault:100, alphaMouse:30 alphaActive:200
ctrl:1, shift:0, alt:0, win:0
hotKey:A26, A28, A25, A27, B4D, B46
List:200, 100
textNum:32, 32, 32, 32
1:0:hello\nC:\\new'
check_eq "the data file after exit" "$expected" "$(cat "$dir/Kestrio.dat")"
check_eq "the data file ends with a line feed" "0a" "$(tail -c1 "$dir/Kestrio.dat" | od -An -tx1 | tr -d ' ')"

# A restart reads it back.
clip_set seed
start_kestrio "$dir" || finish
focus_other
check_soon "out of the focus mode after the restart" main_is_translucent
xdotool key ctrl+Right
check_soon "the red template is back after the restart" clip_is $'hello\nC:\\new'
stop_kestrio
check_eq "the second run ends on SIGTERM" 0 "$STOP_STATUS"
check_eq "the data file after the second run" "$expected" "$(cat "$dir/Kestrio.dat")"
finish
