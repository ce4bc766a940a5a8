#!/usr/bin/env bash
# Kestrio started while the seat has no keyboard (a headless session; sway without input
# devices), a native program in front: it keeps its Wayland connection (copies are filed),
# and once a keyboard comes (the tests' virtual one) the hot keys and the chord work by it.
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
source "$here/sway_session.sh"
ws_start || exit 1
set +e

: "${KESTRIO_WL_PROBE:?}" "${KESTRIO_WL_INPUT:?}"
KESTRIO=$(ws_stage "$KESTRIO")
KESTRIO_WL_PROBE=$(ws_stage "$KESTRIO_WL_PROBE")
KESTRIO_WL_INPUT=$(ws_stage "$KESTRIO_WL_INPUT")
focused_is() { [ "$(ws_focused)" = "$1" ]; }
seat_has_keyboard() {
    ws_msg -t get_seats | jq -e '[.[].devices[] | select(.type == "keyboard")] | length > 0' >/dev/null
}
connection_lost() { grep -q "connection to the Wayland compositor was lost" "$dir/kestrio.log"; }

ws_fed probe "$KESTRIO_WL_PROBE" 0xFF2060A0
check_soon "the native program has the focus" focused_is kestrio-probe
check_eq "the seat has no keyboard at the start" 1 "$(seat_has_keyboard; echo $?)"

dir=$(ws_kestrio_folder app)
touch "$dir/kestrio.log" && chown "$WS_USER_ID:$WS_GROUP_ID" "$dir/kestrio.log"
(cd "$dir" && exec "${WS_CMD[@]}" "$KESTRIO" 2>>"$dir/kestrio.log") &
KESTRIO_PID=$!
XS_PIDS+=("$KESTRIO_PID")
check_soon "the main window is there" sh -c "xdotool search --all --pid $KESTRIO_PID --classname kestrio-main"
KESTRIO_MAIN=$(xdotool search --all --pid "$KESTRIO_PID" --classname kestrio-main | head -n1)
# The native program is given the focus until Kestrio's window, new on the screen, has gone
# over to its picture (as in session.sh).
focus_native() {
    focused_is kestrio-probe && ! is_mapped "$KESTRIO_MAIN" && return 0
    ws_msg '[app_id=kestrio-probe] focus' >/dev/null
    return 1
}
check_soon "the native program has the focus again" focus_native

# Filed through data-control: the connection stood the start without a keyboard.
ws_as wl-copy "copied without a keyboard"
check_soon "a copy is filed while the seat has no keyboard" balloon_names "01 \["
check_eq "the connection was not lost" 1 "$(connection_lost; echo $?)"

ws_fed input "$KESTRIO_WL_INPUT"
check_soon "a keyboard comes" grep -q ready "$XS_DIR/input.out"
check_soon "the seat has the keyboard" seat_has_keyboard
check_soon "the native program has the focus" focused_is kestrio-probe
ws_as wl-copy "copied with a keyboard"
check_soon "a second copy is filed" balloon_names "02 \["

ws_input "chord Control_L+Up"
check_soon "Ctrl+Up by the new keyboard steps back" wl_paste_is "copied without a keyboard"

# The chord's release is the compositor's word, through the keyboard the program took up:
# held past the second the program would assume without one, the list window stays.
# The list window stands below the main window, over the native program's colour.
list_gone() { ws_shot && [ "$(ws_pixel 500 330)" = "32 96 160" ]; }
list_shown() { ws_shot && [ "$(ws_pixel 500 330)" != "32 96 160" ]; }
ws_input "down Control_L"
ws_input "tap Up"
check_soon "the list window shows while Ctrl is held" list_shown
sleep 1.5  # Ctrl held that long
check_eq "the list window stays while Ctrl is held past a second" 0 "$(list_shown; echo $?)"
ws_input "up Control_L"
check_soon "the list window goes when Ctrl is released" list_gone
check_soon "the focus is back in the native program" focused_is kestrio-probe
check_eq "the connection was not lost" 1 "$(connection_lost; echo $?)"

kill -TERM "$KESTRIO_PID"
check_soon "Kestrio ends on SIGTERM" sh -c "! kill -0 $KESTRIO_PID 2>/dev/null"
finish
