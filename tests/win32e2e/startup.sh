#!/usr/bin/env bash
# Under Wine without a notification area: a text copied in notepad before Kestrio starts is
# filed as history entry 1, shown in the window, and left on the clipboard. Without a tray
# Wine shows its own tray window as the icon is added, and it takes the foreground: the
# window loses the focus before its first tick has read the clipboard.
source "$(dirname "$0")/winlib.sh"
PROBE=${KESTRIO_WINPROBE:?KESTRIO_WINPROBE names the test probe}
xs_start || exit 1
new_prefix
set +e

dir=$(new_folder app)
probe() { "$WINE" "$PROBE" "$@" 2>/dev/null; }
shown_is() { [ "$(probe text Kestrio 1000)" == "$1" ]; }
windows_clipboard_is() { [ "$(probe clipboard)" == "$1" ]; }

start_notepad || finish
focus_notepad || fail "notepad did not take the focus"
text="copied in notepad before the start"
xdotool type --delay 20 "$text"
xdotool key ctrl+Home ctrl+shift+End ctrl+c
clip_soon_that windows_clipboard_is "$text" || { fail "notepad's copy did not reach the clipboard"; finish; }

(cd "$dir" && exec "$WINE" "$KESTRIO" >>"$dir/kestrio.log" 2>&1) &
KESTRIO_PID=$!
XS_PIDS+=("$KESTRIO_PID")
wait_main_window 30 || finish
check_soon "the window shows the text copied before the start" shown_is "$text"
check_eq "the clipboard still holds it" yes "$(windows_clipboard_is "$text" && echo yes || echo no)"
check_eq "X programs paste it too" yes "$(clip_soon "$text" && echo yes || echo no)"

# It is history entry 1: one step back is the tip text (entry 0), and one step on it again.
focus_notepad || fail "notepad did not take the focus back"
step() {
    local keys=$1 want=$2
    xdotool key "$keys"
    if clip_soon "$want"; then
        echo "ok: $keys puts \"$want\" on the clipboard"
    else
        fail "$keys: wanted \"$want\", the clipboard holds \"$(clip_get)\""
    fi
}
step ctrl+Up Kestrio-1.1.21
step ctrl+Down "$text"
step ctrl+Down Kestrio-1.1.21
finish
