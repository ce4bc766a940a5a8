#!/usr/bin/env bash
# Texts copied in another program are captured; the history hot keys put older and newer
# entries on the clipboard in turn, wrapping at both ends; the group hot keys reach the
# templates of the data file.
source "$(dirname "$0")/lib.sh"
xs_start --tray || exit 1
set +e

dir=$(new_folder app)
cat >"$dir/Kestrio.dat" <<'DATA'
left:624, top:688, right:1024, bottom:768
iconNotif:1
alphaDefault:100, alphaMouse:30 alphaActive:200
ctrl:1, shift:0, alt:0, win:0
hotKey:A26, A28, A25, A27, B4D, B46
List:200, 100
textNum:32, 3, 32, 32
1:0:red zero
1:1:line one\r\nline two
1:2:gr\xc3\xbc\xc3\x9fe \xe2\x82\xac
2:0:green zero
3:0:blue zero
DATA
# The entry texts above are written with printf escapes; store their bytes.
printf '%b' "$(cat "$dir/Kestrio.dat" | sed 's/\\r\\n/\\\\r\\\\n/')" >"$dir/Kestrio.dat.tmp"
mv "$dir/Kestrio.dat.tmp" "$dir/Kestrio.dat"

start_other
start_kestrio "$dir" || finish
focus_other
check_soon "the window leaves the focus mode once another program has the focus" main_is_translucent

n=0
for text in first second third; do
    n=$((n + 1))
    clip_set "$text"
    check_soon "\"$text\" is captured as entry $n" sh -c "xdotool search --onlyvisible --classname kestrio-balloon >/dev/null && \
        xprop -id \$(xdotool search --onlyvisible --classname kestrio-balloon | head -n1) WM_NAME | grep -q '\"0$n \['"
done

step() {
    local keys=$1 want=$2
    xdotool key "$keys"
    if xs_wait_for 5 clip_is "$want"; then
        echo "ok: $keys puts \"$want\" on the clipboard"
    else
        fail "$keys: wanted \"$want\", the clipboard holds \"$(clip_get)\""
    fi
}

# Older and older, then round to the newest.
step ctrl+Up second
step ctrl+Up first
step ctrl+Up Kestrio-1.1.21
step ctrl+Up third
# Newer: from the newest round to the oldest.
step ctrl+Down Kestrio-1.1.21
step ctrl+Down first

# The groups: red, green, blue, back to the history, and backwards.
step ctrl+Right "red zero"
step ctrl+Up $'line one\r\nline two'
step ctrl+Up "grüße €"
step ctrl+Up "red zero"          # three red templates: the index wraps
step ctrl+Down "grüße €"
step ctrl+Right "green zero"
step ctrl+Right "blue zero"
step ctrl+Right first              # the history keeps its cursor
step ctrl+Left "blue zero"

# Browsing writes entries back without filing them again: a text copied now is entry 4.
# Hold Ctrl until the tick has seen the chord (the window turns active), release it, and wait
# until the program has seen the release: a release noticed in the same tick as the capture
# would take the capture's balloon down at once.
xdotool keydown ctrl
check_soon "holding Ctrl makes the window active" opacity_is 200
xdotool keyup ctrl
check_soon "releasing Ctrl ends the chord" opacity_is_not 200
xs_wait_for 5 sh -c "! xdotool search --onlyvisible --classname kestrio-list >/dev/null" ||
    fail "the list window stays after Ctrl was released"
clip_set fourth
check_soon "a new text after browsing is entry 4" sh -c "xprop -id \$(xdotool search --onlyvisible --classname kestrio-balloon | head -n1) WM_NAME | grep -q '\"04 \['"

stop_kestrio
check_eq "the program ends on SIGTERM" 0 "$STOP_STATUS"
finish
