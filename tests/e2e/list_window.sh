#!/usr/bin/env bash
# The list window is shown while Ctrl is held during browsing, beside the main window and
# at the list's opacity, and hidden when Ctrl is released.
source "$(dirname "$0")/lib.sh"
xs_start --tray || exit 1
set +e

start_with_two_entries

list=$(xdotool search --all --pid "$KESTRIO_PID" --classname kestrio-list | head -n1)
check_eq "the list window exists and is hidden" no "$(is_mapped "$list" && echo yes || echo no)"

xdotool keydown ctrl
check_soon "holding the chord makes the window active (alphaActive)" opacity_is 200
xdotool key Up
check_soon "browsing with Ctrl held shows the list window" is_mapped "$list"
check_soon "the step put the older entry on the clipboard" clip_is one
eval "$(xdotool getwindowgeometry --shell "$list")"
# The main window sits in the bottom-right corner, so the list goes above it.
check_eq "the list window stands right above the main window" "624,588 400x100" "$X,$Y ${WIDTH}x${HEIGHT}"
check_eq "the list window has the list's opacity" "$((200 * 16843009))" \
    "$(xprop -id "$list" _NET_WM_WINDOW_OPACITY | sed 's/.* = //')"
xdotool key Up
check_soon "the second step puts the next older entry on the clipboard" clip_is seed
check_eq "a second step keeps the list shown" yes "$(is_mapped "$list" && echo yes || echo no)"
xdotool keyup ctrl
check_soon "releasing Ctrl hides the list window" sh -c "! xwininfo -id $list | grep -q IsViewable"
check_soon "and the window returns to the mode none (alphaDefault, the cursor far away)" opacity_is 100

stop_kestrio
check_eq "the program ends on SIGTERM" 0 "$STOP_STATUS"
finish
