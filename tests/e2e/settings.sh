#!/usr/bin/env bash
# The settings dialog's OK rewrites the data file; a second instance gets the FAIL
# messages for the hot keys the first one holds.
source "$(dirname "$0")/lib.sh"
xs_start --tray || exit 1
set +e

dir=$(new_folder first)
start_other
start_kestrio "$dir" || finish
first=$KESTRIO_PID
focus_other
check_soon "out of the focus mode" main_is_translucent

# The menu hot key opens the menu; "Settings" is the second item from the bottom.
before=$(visible_windows)
xdotool key ctrl+shift+m
check_soon "the menu hot key opens the popup menu" window_opened_since "$before"
xdotool key Up Up Return
check_soon "the settings dialog opens" sh -c "xdotool search --onlyvisible --classname kestrio-settings"
dialog=$(xdotool search --onlyvisible --classname kestrio-settings | head -n1)
check_eq "the dialog's caption" '"Kestrio Settings"' "$(xprop -id "$dialog" WM_NAME | sed 's/.* = //')"
check_soon "the dialog has the focus" sh -c "[ \"\$(xdotool getactivewindow)\" = $dialog ]"
# The focus starts on OK; two tabs reach the "default alpha" slider. End takes it to 255,
# Enter presses OK.
xdotool key Tab Tab End Return
check_soon "OK closes the dialog" sh -c "! xwininfo -id $dialog 2>/dev/null | grep -q IsViewable"
check_soon "OK rewrites the data file with the new setting" \
    grep -qx "alphaDefault:255, alphaMouse:30 alphaActive:200" "$dir/Kestrio.dat"
check_eq "the rest of the file stays as it was" "hotKey:A26, A28, A25, A27, B4D, B46" \
    "$(sed -n 5p "$dir/Kestrio.dat")"

# A second instance: each of the six hot keys is taken.
dir2=$(new_folder second)
(cd "$dir2" && exec "$KESTRIO" 2>>"$dir2/kestrio.log") &
second=$!
XS_PIDS+=("$second")
messages=()
for i in 1 2 3 4 5 6; do
    if ! xs_wait_for 10 sh -c "xdotool search --all --onlyvisible --pid $second --classname kestrio-message"; then
        break
    fi
    box=$(xdotool search --all --onlyvisible --pid "$second" --classname kestrio-message | head -n1)
    messages+=("$(xprop -id "$box" _KESTRIO_TEXT | sed 's/^[^"]*"//; s/"$//')")
    check_eq "message $i is captioned Kestrio" '"Kestrio"' "$(xprop -id "$box" WM_NAME | sed 's/.* = //')"
    xdotool windowactivate --sync "$box" key Return
    xs_wait_for 5 sh -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable"
done
expected=("FAIL: RegisterHotKey(): history prior" "FAIL: RegisterHotKey(): history next"
    "FAIL: RegisterHotKey(): template prior" "FAIL: RegisterHotKey(): template next"
    "FAIL: RegisterHotKey(): menu" "FAIL: RegisterHotKey(): get focus")
check_eq "the second instance reports every hot key the first one holds, in order" \
    "$(printf '%s\n' "${expected[@]}")" "$(printf '%s\n' "${messages[@]}")"
check_soon "the second instance goes on after its messages" \
    sh -c "xdotool search --all --onlyvisible --pid $second --classname kestrio-main"

# The first one keeps its hot keys.
focus_other
clip_set probe
# Its capture's balloon, "01 [hh:mm]", is the first of its own.
first_filed() {
    local w
    for w in $(xdotool search --all --onlyvisible --pid "$first" --classname kestrio-balloon); do
        xprop -id "$w" WM_NAME | grep -q '"01 \[' && return 0
    done
    return 1
}
check_soon "the first instance files the probe" first_filed
xdotool key ctrl+Up
check_soon "the first instance still answers its hot key" sh -c "[ \"\$(timeout 5 xclip -selection clipboard -o)\" != probe ]"

stop_kestrio "$second"
check_eq "the second instance ends on SIGTERM" 0 "$STOP_STATUS"
stop_kestrio "$first"
check_eq "the first instance ends on SIGTERM" 0 "$STOP_STATUS"
finish
