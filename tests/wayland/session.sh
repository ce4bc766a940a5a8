#!/usr/bin/env bash
# Kestrio in a Wayland session (headless sway with XWayland), a native Wayland program in
# front, keys through the compositor: captures, the hot keys and the chord, write-back to
# Wayland and X programs, owners that leave, file lists and secrets, `kestrio --hotkey`, a
# second instance, the menu hot key, the save on SIGTERM.
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
source "$here/sway_session.sh"
WS_SWAY_CONFIG="bar {
    status_command while sleep 3600; do :; done
    tray_output *
}"
ws_start || exit 1
set +e

: "${KESTRIO_WL_PROBE:?}" "${KESTRIO_WL_INPUT:?}" "${KESTRIO_WL_OWNER:?}"
# Run as the session's user, from copies it can reach.
KESTRIO=$(ws_stage "$KESTRIO")
KESTRIO_WL_PROBE=$(ws_stage "$KESTRIO_WL_PROBE")
KESTRIO_WL_INPUT=$(ws_stage "$KESTRIO_WL_INPUT")
KESTRIO_WL_OWNER=$(ws_stage "$KESTRIO_WL_OWNER")
focused_is() { [ "$(ws_focused)" = "$1" ]; }
focused_x_window_is() { [ "$(ws_focused_x_window)" = "$(($1))" ]; }
probe_says() { grep -qx "$1" "$XS_DIR/probe.out"; }

ws_fed probe "$KESTRIO_WL_PROBE" 0xFF2060A0
ws_fed input "$KESTRIO_WL_INPUT"
xs_wait_for 10 grep -q ready "$XS_DIR/input.out" || { fail "no virtual keyboard"; finish; }
check_soon "the native program has the focus" focused_is kestrio-probe

dir=$(ws_kestrio_folder app)
# Started as the session's user. Its window may come up as the X window with the focus, or
# (when the compositor gives the focus a moment late) already as the picture: either is on
# the screen at its rectangle.
(cd "$dir" && exec "${WS_CMD[@]}" "$KESTRIO" 2>>"$dir/kestrio.log") &
first=$!
XS_PIDS+=("$first")
KESTRIO_PID=$first
check_soon "the main window is there" sh -c "xdotool search --all --pid $first --classname kestrio-main"
KESTRIO_MAIN=$(xdotool search --all --pid "$first" --classname kestrio-main | head -n1)
# Settled: shown at its rectangle, or already the picture (its X window off the screen).
settled() {
    ! is_mapped "$KESTRIO_MAIN" ||
        xwininfo -id "$KESTRIO_MAIN" | grep -q "Absolute upper-left X:  300"
}
check_soon "the main window comes up at its rectangle" settled
# The user clicks the native program; Kestrio's window, new on the screen, may take the focus
# back once while it starts (seen about once in ten runs), so the click is repeated until the
# focus stays and the window has gone over to the picture.
focus_native() {
    focused_is kestrio-probe && ! is_mapped "$KESTRIO_MAIN" && return 0
    ws_msg '[app_id=kestrio-probe] focus' >/dev/null
    sleep 0.2
    return 1
}
check_soon "the native program has the focus again" focus_native

# ---- Captures while the native program has the focus ----------------------------------------
text1=$'Grüße, 世界 ✓\r\nzweite Zeile'
ws_as wl-copy "$text1"
check_soon "a text copied with wl-copy is filed as entry 1" balloon_names "01 \["
ws_feed probe "copy copied in the native program"
ws_input "chord Control_L+c"
check_soon "a text the focused program copies is filed as entry 2" balloon_names "02 \["

# ---- The window: at the data file's rectangle, translucent, letting clicks through ----------
# The colour of the screen's pixel $1,$2 as "R G B", from a screenshot taken with grim.
shot() { ws_shot; }
pixel() { ws_pixel "$@"; }
probe_colour="32 96 160"
# Each channel strictly between the native program's and white: white, seen through.
blended() {
    local -a got=($(pixel "$1" "$2")) under=($probe_colour)
    for i in 0 1 2; do
        ((got[i] > under[i] && got[i] < 255)) || return 1
    done
}
# The window repaints in the history's white after the captures, and its picture follows a
# moment later: the screenshot is taken once it has.
see_through() { shot && blended 500 240; }
check_soon "the window is translucent over the native program" see_through
check_eq "left of the window the native program shows" "$probe_colour" "$(pixel 299 240)"
check_eq "right of the window the native program shows" "$probe_colour" "$(pixel 700 240)"
check_eq "above the window the native program shows" "$probe_colour" "$(pixel 500 199)"
covered() { [ "$(pixel "$1" "$2")" != "$probe_colour" ]; }
if covered 300 240 && covered 699 240 && covered 500 200 && covered 500 279; then
    echo "ok: the window covers 300,200 to 700,280"
else
    fail "the window is not at the data file's rectangle"
fi
ws_input "move 500 240"
ws_input click
check_soon "a click on the window reaches the native program below" probe_says "button 500 240 1"
check_eq "the native program kept the focus after the click" kestrio-probe "$(ws_focused)"
ws_input "move 20 700"  # the pointer out of the pictures to come

# ---- The hot keys, through the compositor -------------------------------------------------
ws_step Control_L+Up "$text1"
ws_step Control_L+Down "copied in the native program"
ws_step Control_L+Right "red zero"
ws_step Control_L+Right "green zero"
ws_step Control_L+Left "red zero"
ws_step Control_L+Left "copied in the native program"
check_eq "the native program kept the focus" kestrio-probe "$(ws_focused)"
check_eq "no key of the hot keys reached the native program" "" \
    "$(grep -E '^key (103|108|105|106) ' "$XS_DIR/probe.out")"

# The command line fires them as well.
ws_as "$KESTRIO" --hotkey prior-idx
check_eq "kestrio --hotkey prior-idx succeeds" 0 $?
check_soon "kestrio --hotkey prior-idx steps back" wl_paste_is "$text1"
ws_as "$KESTRIO" --hotkey no-such-key 2>/dev/null
check_eq "an unknown hot key name is refused" 2 $?

# An X program pastes the same bytes (sway hands the selection to X programs in front).
xmessage -name other -geometry 200x50+20+20 "an X program" &
xprogram=$!
XS_PIDS+=("$xprogram")
check_soon "the X program has the focus" focused_is Xmessage
check_soon "an XWayland program pastes the exact text" sh -c "[ \"\$(timeout 5 xclip -selection clipboard -o)\" = '$text1' ]"
# It goes again: sway tiled it beside the native program, and the pictures checked below
# are to be seen over the native program's colour.
kill "$xprogram"
wait "$xprogram" 2>/dev/null
check_soon "the X program has left the screen" sh -c "! xdotool search --onlyvisible --classname '^other\$'"
ws_msg '[app_id=kestrio-probe] focus' >/dev/null

# ---- Quick hot keys: Ctrl let go 20 ms after the key, the list window still goes ------------
# The list window stands below the main window (more room there): 280 to 380.
list_shown() { shot && blended 500 330; }
list_gone() { shot && [ "$(pixel 500 330)" = "$probe_colour" ]; }
check_soon "the native program has the focus for the quick hot keys" focused_is kestrio-probe
# A list left on the screen stays there for good, so from the second press on it would be
# seen even if the first check came before the picture was drawn.
quick_step() {
    local keys=$1 want=$2 round=$3
    ws_input "quick $keys 20"
    check_soon "quick $keys $round puts \"$want\" on the clipboard" wl_paste_is "$want"
    check_soon "the list window goes after quick $keys $round" list_gone
}
for round in 1 2 3 4; do
    quick_step Control_L+Down "copied in the native program" "$round"
    quick_step Control_L+Up "$text1" "$round"
done
ws_as "$KESTRIO" --hotkey next-idx
check_soon "kestrio --hotkey next-idx steps forward" wl_paste_is "copied in the native program"
check_soon "the list window goes after kestrio --hotkey" list_gone
ws_as "$KESTRIO" --hotkey prior-idx
check_soon "kestrio --hotkey prior-idx steps back" wl_paste_is "$text1"
check_soon "the list window goes after a second kestrio --hotkey" list_gone
check_soon "the focus is in the native program after the quick hot keys" focused_is kestrio-probe

# ---- The chord: the list shows while it is held and goes when it is released --------------
before_keys=$(grep -c '^key ' "$XS_DIR/probe.out")
ws_input "down Control_L"
ws_input "tap Up"
check_soon "the list window shows while Ctrl is held" list_shown
sleep 0.3
check_eq "the list window stays while Ctrl is held" 0 "$(list_shown; echo $?)"
ws_input "up Control_L"
check_soon "the list window goes when Ctrl is released" list_gone
check_soon "the focus is back in the native program" focused_is kestrio-probe
check_eq "the native program got no key of the chord" 0 \
    "$(tail -n +$((before_keys + 1)) <(grep '^key ' "$XS_DIR/probe.out") | grep -c ' 103 ')"

# ---- Owners that leave, file lists, secrets ---------------------------------------------------
ws_as "$KESTRIO_WL_OWNER" text "its owner leaves" >/dev/null &
owner=$!
check_soon "the owner's text is filed" balloon_names "03 \["
kill "$owner"
wait "$owner" 2>/dev/null
check_soon "the text still pastes after its owner left" wl_paste_is "its owner leaves"

ws_as "$KESTRIO_WL_OWNER" files $'file:///tmp/one\r\nfile:///tmp/two\r\n' >/dev/null &
XS_PIDS+=($!)
check_soon "a file list is shown as files, not filed" balloon_names "CLIPBOARD is FILE"
ws_as "$KESTRIO_WL_OWNER" secret "hunter2" >/dev/null &
XS_PIDS+=($!)
sleep 1
ws_as "$KESTRIO" --hotkey prior-idx
check_soon "the history holds neither the files nor the secret" wl_paste_is "its owner leaves"

# ---- The tray: the item's exported menu is the popup menu, and a choice does what it does ----
item=$(ws_as gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    RegisteredStatusNotifierItems | grep -o "'[^']*'" | head -n1 | tr -d "'")
service=${item%%/*}
menu=$(ws_as gdbus call --session -d "$service" -o "/${item#*/}" -m org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierItem Menu 2>/dev/null | grep -o "'/[^']*'" | tr -d "'")
layout() { ws_as gdbus call --session -d "$service" -o "$menu" -m com.canonical.dbusmenu.GetLayout -- 0 -1 '["label"]'; }
check_soon "the tray item exports a menu" sh -c "[ -n '$menu' ]"
layout >"$XS_DIR/menu.txt"
for label in "'Settings'" "'Exit'" "'red'" "'02 \[[0-9:]*\] copied in the native program'" "'03 \[[0-9:]*\] its owner leaves'"; do
    if grep -q "'label': <$label>" "$XS_DIR/menu.txt"; then
        echo "ok: the exported menu holds $label"
    else
        fail "the exported menu lacks $label"
    fi
done
entry=$(grep -oP "\(\d+, \{[^}]*'label': <'02 \[" "$XS_DIR/menu.txt" | grep -oP '^\(\d+' | tr -d '(')
ws_as gdbus call --session -d "$service" -o "$menu" -m com.canonical.dbusmenu.Event -- \
    "${entry:-0}" clicked '<0>' 0 >/dev/null
# As from the popup menu, the window comes forward with the entry; the entry goes on the
# clipboard when the focus leaves it.
check_soon "choosing an entry in the exported menu brings the window forward" focused_is Kestrio
ws_msg '[app_id=kestrio-probe] focus' >/dev/null
check_soon "the chosen entry is on the clipboard once the focus has left the window" \
    wl_paste_is "copied in the native program"

# ---- A second instance gets every hot key refused --------------------------------------------
dir2=$(new_folder second)
chown "$WS_USER_ID:$WS_GROUP_ID" "$dir2"
(cd "$dir2" && exec "${WS_CMD[@]}" "$KESTRIO" 2>>"$dir2/kestrio.log") &
second=$!
XS_PIDS+=("$second")
messages=()
for i in 1 2 3 4 5 6; do
    xs_wait_for 10 sh -c "xdotool search --all --onlyvisible --pid $second --classname kestrio-message" || break
    box=$(xdotool search --all --onlyvisible --pid "$second" --classname kestrio-message | head -n1)
    messages+=("$(xprop -id "$box" _KESTRIO_TEXT | sed 's/^[^"]*"//; s/"$//')")
    # sway hands a new window the focus a moment after it maps: Return goes to the box only
    # once it has it.
    xs_wait_for 5 focused_x_window_is "$box"
    ws_input "tap Return"
    xs_wait_for 5 sh -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable"
done
expected=("FAIL: RegisterHotKey(): history prior" "FAIL: RegisterHotKey(): history next"
    "FAIL: RegisterHotKey(): template prior" "FAIL: RegisterHotKey(): template next"
    "FAIL: RegisterHotKey(): menu" "FAIL: RegisterHotKey(): get focus")
check_eq "the second instance reports every hot key the first one holds" \
    "$(printf '%s\n' "${expected[@]}")" "$(printf '%s\n' "${messages[@]}")"
stop_kestrio "$second"
ws_msg '[app_id=kestrio-probe] focus' >/dev/null
ws_step Control_L+Up "$text1"

# ---- The focus mode: the window comes forward for the keyboard, and goes back ---------------
# The hot key's own Ctrl is the chord: the window may show as active before the compositor
# hands it the focus, and the chord's release comes before that. Twice, since it is a race.
opaque() { shot && [ "$(pixel 500 240)" = "255 255 255" ]; }
typed=""
for round in 1 2; do
    ws_input "chord Control_L+Shift_L+f"
    check_soon "the toggle-focus hot key gives the window the focus ($round)" focused_is Kestrio
    check_soon "in the focus mode the window stands at its rectangle, opaque ($round)" opaque
    ws_input "tap k"
    typed+=k
    ws_msg '[app_id=kestrio-probe] focus' >/dev/null
    check_soon "what was typed in the window goes on the clipboard when the focus leaves ($round)" \
        wl_paste_is "$typed$text1"
    check_soon "the window is see-through again ($round)" see_through
done

# ---- The menu hot key: the popup menu opens at the window, over the native program ----------
check_eq "no popup menu before the hot key" yes "$(no_popup_menu && echo yes || echo no)"
ws_input "chord Control_L+Shift_L+m"
check_soon "the menu hot key opens the popup menu" popup_menu
eval "$(xdotool getwindowgeometry --shell "$(popup_menu)" 2>/dev/null)"
check_eq "the popup menu opens at the main window's corner" "300,200" "$X,$Y"
check_soon "the main window has the focus for the menu's keys" focused_is Kestrio
ws_input "tap Escape"
check_soon "Escape closes the popup menu" no_popup_menu
ws_msg '[app_id=kestrio-probe] focus' >/dev/null
check_soon "the native program has the focus again" focused_is kestrio-probe

# ---- The save on SIGTERM, and the command with nobody to answer -------------------------------
stop_kestrio "$first"
check_eq "Kestrio ends on SIGTERM" 0 "$STOP_STATUS"
check_soon "the data file is written on the way out" grep -q '^List:' "$dir/Kestrio.dat"
check_eq "it keeps the window's rectangle" "left:300, top:200, right:700, bottom:280" \
    "$(head -n1 "$dir/Kestrio.dat")"
ws_as "$KESTRIO" --hotkey prior-idx 2>"$XS_DIR/nobody.err"
check_eq "kestrio --hotkey without a Kestrio fails" 1 $?
check_soon "and says so" grep -q "no Kestrio is running" "$XS_DIR/nobody.err"
finish
