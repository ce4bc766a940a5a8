#!/usr/bin/env bash
# Kestrio.exe on a desktop under Wine, with Wine's notepad as the other program: the window
# takes its place, size and opacities from the data file and stays above; the tray icon
# docks and its menu opens; texts copied in notepad and with xclip are captured; the history
# and group hot keys put the right texts on the clipboard, CR LF and all; a second instance
# reports the hot keys the first one holds; a close request saves the data file unchanged.
# One start of Wine serves all of these: it is the costly part.
source "$(dirname "$0")/winlib.sh"
PROBE=${KESTRIO_WINPROBE:?KESTRIO_WINPROBE names the test probe}
xs_start --tray || exit 1
new_prefix
set +e

dir=$(new_folder app)
# The rectangle, opacities and a template group of three; the texts in the file's own escapes.
data='left:300, top:200, right:700, bottom:300
iconNotif:1
alphaDefault:120, alphaMouse:40 alphaActive:200
ctrl:1, shift:0, alt:0, win:0
hotKey:A26, A28, A25, A27, B4D, B46
List:200, 100
textNum:32, 3, 32, 32
1:0:red zero
1:1:line one\r\nline two
1:2:grüße €
2:0:green zero
3:0:blue zero'
printf '%s\n' "$data" >"$dir/Kestrio.dat"

probe() { "$WINE" "$PROBE" "$@" 2>/dev/null; }
shown_text() { probe text Kestrio 1000; }
shown_is() { [ "$(shown_text)" == "$1" ]; }

start_notepad || finish
start_kestrio_wine "$dir" || finish
echo "ok: the window shows, the tray icon docks, and the window leaves the focus mode once notepad has the focus"

eval "$(xdotool getwindowgeometry --shell "$KESTRIO_MAIN")"
check_eq "the window's place and size come from the data file" "300,200 400x100" "$X,$Y ${WIDTH}x${HEIGHT}"
state=$(xprop -id "$KESTRIO_MAIN" _NET_WM_STATE)
for s in _NET_WM_STATE_ABOVE _NET_WM_STATE_SKIP_TASKBAR; do
    check_eq "the window's state holds $s" yes "$(grep -q "$s" <<<"$state" && echo yes || echo no)"
done

# Opacity by the cursor's distance: alphaDefault (120) far away, alphaMouse (40) on the
# window, (120 - 40) * 50 / 100 + 40 = 80 at 50 pixels.
xdotool mousemove 900 700
check_soon "far away the opacity is alphaDefault" opacity_is 120
xdotool mousemove 750 250
check_soon "50 pixels away the opacity is 80" opacity_is 80
xdotool mousemove 500 250
check_soon "on the window the opacity is alphaMouse" opacity_is 40
xdotool mousemove 900 700

# Captures: a text copied in notepad, one copied by an X program, another from notepad.
notepad_copy() {
    xdotool key ctrl+Home ctrl+shift+End
    xdotool type --delay 20 "$1"
    xdotool key ctrl+Home ctrl+shift+End ctrl+c
}
focus_notepad
notepad_copy first
check_soon "a text copied in notepad is captured and shown" shown_is first
clip_set second
check_soon "a text copied with xclip is captured and shown" shown_is second
focus_notepad
notepad_copy third
check_soon "another text copied in notepad is captured and shown" shown_is third

# Hot keys reach a Wine program while a Wine window has the focus: notepad keeps it.
step() {
    local keys=$1 want=$2
    xdotool key "$keys"
    if clip_soon "$want"; then
        echo "ok: $keys puts \"$want\" on the clipboard"
    else
        fail "$keys: wanted \"$want\", the clipboard holds \"$(clip_get)\""
    fi
}
step ctrl+Up second
step ctrl+Up first
step ctrl+Up Kestrio-1.1.21
step ctrl+Up third          # round to the newest
step ctrl+Down Kestrio-1.1.21
step ctrl+Down first
step ctrl+Right "red zero"
# Wine hands the clipboard to X without its CRs; inside Windows the text keeps CR LF.
step ctrl+Up $'line one\nline two'
check_eq "the window shows the template with CR LF" $'line one\r\nline two' "$(shown_text)"
notepad_text_is() { [ "$(probe text "Untitled - Notepad" Edit)" == "$1" ]; }
xdotool key ctrl+Home ctrl+shift+End ctrl+v
check_soon "pasted into notepad, the template keeps CR LF" notepad_text_is $'line one\r\nline two'
step ctrl+Up "grüße €"
step ctrl+Up "red zero"     # three red templates: the index wraps
step ctrl+Down "grüße €"
step ctrl+Right "green zero"
step ctrl+Right "blue zero"
step ctrl+Right first       # the history keeps its cursor
step ctrl+Left "blue zero"
# The tick looks at the keys: Ctrl held is seen (the window turns active), and so its release.
xdotool keydown ctrl
check_soon "holding Ctrl makes the window active" opacity_is 200
xdotool keyup ctrl
only_main_shown() { [ "$(xdotool search --onlyvisible --classname kestrio.exe)" = "$KESTRIO_MAIN" ]; }
if xs_wait_for 8 only_main_shown; then
    echo "ok: the list window goes when Ctrl is released"
else
    fail "the list window stays after Ctrl was released: $(xdotool search --onlyvisible --classname kestrio.exe |
        while read -r w; do xdotool getwindowname "$w"; xdotool getwindowgeometry "$w" | grep Geometry; done | tr '\n' ' ')"
fi

# The tray icon's menu opens at the cursor on a right click. Wine gives a menu the keys only
# while its owner has the X focus.
read -r tx ty <<<"$(xwininfo -tree -id "$TRAY_PANEL" | awk '/explorer.exe/ { split($(NF-1), s, /[x+]/); split($NF, a, /\+/); print a[2] + int(s[1] / 2), a[3] + int(s[2] / 2); exit }')"
before=$(xdotool search --onlyvisible --classname kestrio.exe | sort)
xdotool mousemove "$tx" "$ty" click 3
menu_at_cursor() {
    local w
    for w in $(comm -13 <(echo "$before") <(xdotool search --onlyvisible --classname kestrio.exe | sort)); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        ((X <= tx && tx < X + WIDTH && Y <= ty && ty < Y + HEIGHT)) && return 0
    done
    return 1
}
check_soon "a right click on the tray icon opens the menu at the cursor" menu_at_cursor
xdotool windowfocus --sync "$KESTRIO_MAIN"
check_soon "the menu's owner has the X focus" sh -c "[ \"\$(xdotool getwindowfocus)\" = $KESTRIO_MAIN ]"
xdotool key Up Up Return
check_soon "the menu's Settings opens the settings dialog" sh -c "xdotool search --onlyvisible --name '^Kestrio Settings\$'"
xdotool windowactivate --sync "$(window_named "Kestrio Settings")" key Escape
check_soon "Escape closes the settings dialog" sh -c "[ -z \"\$(xdotool search --onlyvisible --name '^Kestrio Settings\$')\" ]"

# A second instance: each of the six hot keys is taken, each refusal in a message box.
dir2=$(new_folder second)
(cd "$dir2" && exec "$WINE" "$KESTRIO" >>"$dir2/kestrio.log" 2>&1) &
second=$!
XS_PIDS+=("$second")
messages=()
take_message() {
    local text
    text=$(probe take-message Kestrio) || return 1
    messages+=("$text")
}
for i in 1 2 3 4 5 6; do
    xs_wait_for 15 take_message || break
done
expected=("FAIL: RegisterHotKey(): history prior" "FAIL: RegisterHotKey(): history next"
    "FAIL: RegisterHotKey(): template prior" "FAIL: RegisterHotKey(): template next"
    "FAIL: RegisterHotKey(): menu" "FAIL: RegisterHotKey(): get focus")
check_eq "the second instance reports every hot key the first one holds, in order" \
    "$(printf '%s\n' "${expected[@]}")" "$(printf '%s\n' "${messages[@]}")"
check_soon "the second instance goes on after its messages" \
    sh -c "[ \$(xdotool search --onlyvisible --name '^Kestrio\$' | wc -l) -eq 2 ]"

# The first one keeps its hot keys.
focus_notepad
check_soon "notepad has the focus" sh -c "[ \"\$(xdotool getactivewindow)\" = $NOTEPAD ]"
clip_set probe
check_soon "the copy reaches Kestrio" shown_is probe
xdotool key ctrl+Up
clip_is_not() { [ "$(clip_get)" != "$1" ]; }
check_eq "the first instance still answers its hot key" yes "$(clip_soon_that clip_is_not probe && echo yes || echo no)"
xdotool keyup ctrl

# A close request (WM_CLOSE, as at logoff) ends both and saves their data files.
close_kestrio 15 || fail "Kestrio did not close on WM_CLOSE"
wait "$KESTRIO_PID"
check_eq "the first instance exits with status 0" 0 "$?"
check_eq "the data file after exit: the templates as they were read" "$data" "$(tr -d '\r' <"$dir/Kestrio.dat")"
check_eq "the second instance's data file is its defaults" "textNum:32, 32, 32, 32" "$(tr -d '\r' <"$dir2/Kestrio.dat" | tail -n1)"
finish
