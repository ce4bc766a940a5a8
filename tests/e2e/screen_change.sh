#!/usr/bin/env bash
# An idle Kestrio sleeps past its checks that the window is on the screen, yet a screen that
# shrinks beneath the window wakes it: the next check brings the window back.
source "$(dirname "$0")/lib.sh"
xs_start --tray || exit 1
set +e

dir=$(new_folder app)
start_other || finish
start_kestrio "$dir" || finish
started=$SECONDS
focus_other
xdotool mousemove 10 10
check_soon "out of the focus mode" main_is_translucent
at() { eval "$(xdotool getwindowgeometry --shell "$KESTRIO_MAIN")"; [ "$X,$Y" = "$1" ]; }
check_soon "the window is at the screen's bottom right" at 624,688

# The first check, ten seconds after the start, finds the window on the screen; from then on
# nothing that would wake the program happens. Then the screen shrinks to 900 x 740, leaving
# part of the window on it (so the window manager leaves it be).
until ((SECONDS - started >= 12)); do sleep 0.5; done
xrandr --newmode 900x740 50 900 920 1000 1100 740 741 745 760 >/dev/null 2>&1
xrandr --addmode screen 900x740 &&
    xrandr --output screen --mode 900x740 --fb 900x740 ||
    { fail "xrandr could not change the screen"; finish; }
if xs_wait_for 25 at 500,660; then
    echo "ok: the next check brings the window back on the smaller screen"
else
    fail "the window stays at $X,$Y on the smaller screen"
fi
finish
