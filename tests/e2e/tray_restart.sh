#!/usr/bin/env bash
# The tray icon docks in whatever notification area there is: one that starts after the
# program, and a new one that replaces one that went away (a panel restarted, a crash). The
# icon docked again still answers a click.
source "$(dirname "$0")/lib.sh"
xs_start || exit 1
set +e

# The program's icon is embedded in trayer's panel (its window, of class "kestrio", is a
# descendant of the panel's) and shown.
icon_window() {
    local panel
    for panel in $(xdotool search --classname '^panel$' 2>/dev/null); do
        xwininfo -tree -id "$panel" | awk '/\("kestrio" "kestrio"\)/ { print $1; exit }'
    done | head -n1
}
icon_docked() {
    local w
    w=$(icon_window)
    [ -n "$w" ] && is_mapped "$w"
}

dir=$(new_folder app)
start_other
start_kestrio "$dir" || finish

xs_start_tray || { fail "trayer did not start"; finish; }
check_soon "the icon docks in a tray that starts after the program" icon_docked

kill "$XS_TRAYER_PID"
wait "$XS_TRAYER_PID" 2>/dev/null
check_soon "the icon is gone with its tray" sh -c '! xdotool search --classname "^panel$"'
sleep 0.5
check_eq "the program runs on without a tray" yes "$(kill -0 "$KESTRIO_PID" && echo yes || echo no)"

xs_start_tray || { fail "the second trayer did not start"; finish; }
check_soon "the icon docks again in the new tray" icon_docked

# A click on the docked icon brings the main window to the foreground.
focus_other || fail "the other program did not take the focus"
eval "$(xdotool getwindowgeometry --shell "$(icon_window)")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
check_soon "a click on the icon docked again brings the window forward" \
    sh -c "[ \"\$(xdotool getactivewindow)\" = $KESTRIO_MAIN ]"

stop_kestrio
check_eq "the program ends normally" 0 "$STOP_STATUS"
finish
