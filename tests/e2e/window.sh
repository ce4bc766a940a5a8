#!/usr/bin/env bash
# The window's geometry comes from the data file; it stays above other windows and out of
# the task bar; in the mode none its opacity follows the cursor's distance and clicks pass
# through it to the window below.
source "$(dirname "$0")/lib.sh"
xs_start --tray || exit 1
set +e

dir=$(new_folder app)
cat >"$dir/Kestrio.dat" <<'DATA'
left:300, top:200, right:700, bottom:300
iconNotif:1
alphaDefault:120, alphaMouse:40 alphaActive:200
ctrl:1, shift:0, alt:0, win:0
hotKey:A26, A28, A25, A27, B4D, B46
List:200, 100
textNum:32, 32, 32, 32
DATA

# Another program's window right under where the main window will be.
start_other 400x60+300+200
start_kestrio "$dir" || finish
focus_other
check_soon "out of the focus mode" main_is_translucent

eval "$(xdotool getwindowgeometry --shell "$KESTRIO_MAIN")"
check_eq "the window's place and size come from the data file" "300,200 400x100" "$X,$Y ${WIDTH}x${HEIGHT}"

state=$(xprop -id "$KESTRIO_MAIN" _NET_WM_STATE)
for s in _NET_WM_STATE_ABOVE _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_SKIP_PAGER; do
    check_eq "the window's state holds $s" yes "$(grep -q "$s" <<<"$state" && echo yes || echo no)"
done
check_eq "the window is a utility window" yes \
    "$(xprop -id "$KESTRIO_MAIN" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_UTILITY && echo yes || echo no)"
check_eq "the window is titled Kestrio" '"Kestrio"' "$(xprop -id "$KESTRIO_MAIN" WM_NAME | sed 's/.* = //')"

# The other program is active and raised, yet the window stays above it.
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
position() { local i=0 w; for w in $stacking; do [ $((w)) = $(($1)) ] && echo $i; i=$((i + 1)); done; }
if (($(position "$KESTRIO_MAIN") > $(position "$OTHER_WINDOW"))); then
    echo "ok: the window is stacked above the active program"
else
    fail "the window is stacked below the active program ($stacking)"
fi

# Opacity by distance: alphaDefault (120) far away, alphaMouse (40) on the window, and
# linear in between: 50 pixels away gives (120 - 40) * 50 / 100 + 40 = 80.
xdotool mousemove 900 700
check_soon "far away the opacity is alphaDefault" opacity_is 120
xdotool mousemove 750 250
check_soon "50 pixels away the opacity is 80" opacity_is 80

# Clicks pass through: the other program's button lies under the window.
read -r bx by <<<"$(other_button_point)"
if ((bx < 300 || bx > 700 || by < 200 || by > 300)); then
    fail "the other program's button ($bx,$by) is not under the window"
else
    xdotool mousemove "$bx" "$by"
    check_soon "on the window the opacity is alphaMouse" opacity_is 40
    xdotool click 1
    if xs_wait_for 5 sh -c "! kill -0 $OTHER_PID"; then
        wait "$OTHER_PID"
        check_eq "a click on the window reaches the button below it" 7 "$?"
    else
        fail "a click on the window did not reach the button below it"
    fi
fi

stop_kestrio
check_eq "the program ends on SIGTERM" 0 "$STOP_STATUS"
finish
