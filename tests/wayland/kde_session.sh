#!/usr/bin/env bash
# Kestrio in a KDE Plasma Wayland session: a headless KWin (with XWayland) and KDE's global
# shortcut service on a private session bus. The hot keys are registered as shortcuts of
# the component "kestrio" and fired by real key presses through KWin (its fake input
# device, offered to the test's programs only because this KWin runs with its permission
# checks off) and through the service over D-Bus; a keystroke another component holds is
# refused with the usual message; texts copied by native programs are filed and the hot
# keys write them back, through data-control, with the rules for owners that leave, file
# lists and secrets.
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
source "$here/sway_session.sh"
set +e

# KWin carries a file capability that containers may refuse to honour (it then does not
# start at all); a copy of the program has none.
ks_start() {
    WS_EXTRA_ENV=(XDG_CURRENT_DESKTOP=KDE)
    ws_prepare || return 1
    local kwin
    kwin=$(ws_stage "$(command -v kwin_wayland)")
    # KWin starts XWayland at once and tells the programs it starts where it is. Started
    # straight from this shell (its pid is KWin's own), apart from the session's other
    # processes: it is stopped after them, by ks_stop_kwin.
    ws_command
    "${WS_CMD[@]}" KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 QT_LOGGING_RULES=kwin_scripting.debug=true \
        "$kwin" --virtual --xwayland --socket wayland-kestrio \
        --width 1024 --height 768 "sh -c 'echo \$DISPLAY > $WS_RUNTIME/x-display'" \
        >>"$XS_DIR/kwin.log" 2>&1 &
    KS_KWIN=$!
    xs_wait_for 30 test -s "$WS_RUNTIME/x-display" ||
        { echo "KWin did not start" >&2; tail -n 30 "$XS_DIR/kwin.log" >&2; return 1; }
    WS_WAYLAND=wayland-kestrio
    WS_X_DISPLAY=$(cat "$WS_RUNTIME/x-display")
    ws_reach_x
}

# KWin ignores SIGTERM: it and what it started (XWayland) are asked to go, killed after a
# grace period, and waited for.
ks_running() { ps -o stat= -p "$(tr ' ' , <<<"$*")" | grep -qv Z; }
ks_stop_kwin() {
    [ -n "${KS_KWIN:-}" ] || return 0
    local family
    family=$(echo "$KS_KWIN" $(xs_descendants "$KS_KWIN"))
    kill -TERM $family 2>/dev/null
    xs_wait_for 5 eval "! ks_running $family" || kill -KILL $family 2>/dev/null
    wait "$KS_KWIN" 2>/dev/null
    xs_wait_for 10 eval "! ks_running $family"
    KS_FAMILY=$family KS_KWIN=""
}
trap 'xs_stop; ks_stop_kwin; xs_cleanup' EXIT

# Runs JavaScript inside KWin over its windows (`list`, KWin 6's windowList or KWin 5's
# clientList); what it prints with say() comes back a line each, through KWin's log.
ks_script() {
    local name="kestrio-test-$(date +%s%N)" id
    cat >"$WS_HOME/$name.js" <<JS
const list = workspace.windowList ? workspace.windowList() : workspace.clientList();
function say(...words) { print("$name:", ...words); }
$1
say("end");
JS
    id=$(bus -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.loadScript \
        "$WS_HOME/$name.js" "$name" | grep -o '[0-9]\+' | head -n1)
    # KWin 6 names a loaded script /Scripting/ScriptN, KWin 5 /N.
    bus -d org.kde.KWin -o "/Scripting/Script$id" -m org.kde.kwin.Script.run >/dev/null ||
        bus -d org.kde.KWin -o "/$id" -m org.kde.kwin.Script.run >/dev/null
    xs_wait_for 5 grep -q "$name: end" "$XS_DIR/kwin.log" || return 1
    bus -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.unloadScript "$name" >/dev/null
    grep -o "$name: .*" "$XS_DIR/kwin.log" | grep -v ': end$' | cut -d' ' -f2-
}
# The windows KWin shows, a line each: "CLASS X Y WIDTH HEIGHT" (a layer-shell surface's
# class is its namespace).
ks_windows() {
    ks_script 'for (const w of list) {
        const g = w.frameGeometry;
        say(w.resourceClass, g.x, g.y, g.width, g.height);
    }'
}
# The native program is given the focus, as when the user clicks it.
ks_focus_probe() {
    ks_script 'for (const w of list) {
        if (w.resourceClass == "kestrio-probe") {
            if ("activeWindow" in workspace) workspace.activeWindow = w; else workspace.activeClient = w;
        }
    }' >/dev/null
}

bus() { ws_as gdbus call --session "$@" 2>&1; }
accel() { bus -d org.kde.kglobalaccel -o /kglobalaccel -m "org.kde.KGlobalAccel.$1" "${@:2}"; }
component() { bus -d org.kde.kglobalaccel -o /component/kestrio -m "org.kde.kglobalaccel.Component.$1" "${@:2}"; }
# Qt's key codes: Ctrl, Shift, and the keys of the hot keys below.
ctrl=$((0x04000000)) shift=$((0x02000000))
up=$((0x01000013)) down=$((0x01000015)) left=$((0x01000012)) right=$((0x01000014))

ks_start || exit 1
: "${KESTRIO:?}" "${KESTRIO_WL_PROBE:?}" "${KESTRIO_WL_OWNER:?}" "${KESTRIO_WL_INPUT:?}"
KESTRIO=$(ws_stage "$KESTRIO")
KESTRIO_WL_PROBE=$(ws_stage "$KESTRIO_WL_PROBE")
KESTRIO_WL_OWNER=$(ws_stage "$KESTRIO_WL_OWNER")
KESTRIO_WL_INPUT=$(ws_stage "$KESTRIO_WL_INPUT")
ws_fed input "$KESTRIO_WL_INPUT"
xs_wait_for 10 grep -q ready "$XS_DIR/input.out" || { fail "no fake input device"; finish; }

# The service, started by the bus as in a Plasma session.
bus -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.StartServiceByName \
    org.kde.kglobalaccel 0 >/dev/null
service_up() {
    bus -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner \
        org.kde.kglobalaccel | grep -q true
}
check_soon "KDE's shortcut service is on the session bus" service_up
dir=$(ws_kestrio_folder app)
(cd "$dir" && exec "${WS_CMD[@]}" "$KESTRIO" 2>>"$dir/kestrio.log") &
KESTRIO_PID=$!
XS_PIDS+=("$KESTRIO_PID")

# ---- The shortcuts, as the service holds them -------------------------------------------
six() { [ "$(component shortcutNames | grep -o "'[a-z-]*'" | wc -l)" = 6 ]; }
check_soon "the service holds kestrio's six shortcuts" six
names=$(component shortcutNames)
for action in prior-idx next-idx prior-grp next-grp menu toggle-focus; do
    if grep -q "'$action'" <<<"$names"; then
        echo "ok: the service holds kestrio's $action"
    else
        fail "the service lacks kestrio's $action: $names"
    fi
done
check_eq "history prior is Ctrl+Up" "([$((ctrl | up))],)" \
    "$(accel shortcut "['kestrio','prior-idx','','']")"
check_eq "template next is Ctrl+Right" "([$((ctrl | right))],)" \
    "$(accel shortcut "['kestrio','next-grp','','']")"
check_eq "no message box came up" "" \
    "$(xdotool search --all --onlyvisible --pid "$KESTRIO_PID" --classname kestrio-message)"

# ---- Captures through data-control, hot keys through the service, write-back --------------
# A native program takes the focus from Kestrio's window (which, while it has the focus,
# leaves the clipboard alone for the user's typing).
ws_fed probe "$KESTRIO_WL_PROBE" 0xFF2060A0
check_soon "the native program has the keyboard focus" grep -qx enter "$XS_DIR/probe.out"
# The native program's keyboard focus as it last heard of it: "enter" or "leave".
probe_focus() { grep -E '^(enter|leave)$' "$XS_DIR/probe.out" | tail -n1; }
probe_has_focus() { [ "$(probe_focus)" = enter ]; }
# KWin 6.7 names a helper window of its own as active while a native program has the focus.
no_kestrio_window_active() {
    local active
    active=$(xdotool getactivewindow 2>/dev/null) || return 0
    ! xdotool search --all --pid "$KESTRIO_PID" 2>/dev/null | grep -qx "$active"
}
check_soon "no window of Kestrio's has the focus" no_kestrio_window_active

# ---- The window: at the data file's rectangle, letting clicks through -----------------------
# With the focus elsewhere it is a layer-shell picture, the namespace "kestrio"; its X window
# leaves the screen.
picture_placed() { ks_windows | grep -qx "kestrio 300 200 400 80"; }
check_soon "the window's picture stands at the data file's rectangle" picture_placed
# No X window of the main window's class stands at its place (a small window of the program
# near the screen's corner has the same class).
x_window_gone() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$KESTRIO_PID" --classname kestrio-main); do
        xwininfo -id "$w" | grep -q "Absolute upper-left X:  300" && return 1
    done
    return 0
}
check_soon "its X window is off the screen" x_window_gone
read -r px py < <(ks_windows | awk '$1 == "kestrio-probe" { print $2, $3 }')
ws_input "move 500 240"
ws_input click
check_soon "a click on the window reaches the native program below" \
    grep -qx "button $((500 - px)) $((240 - py)) 1" "$XS_DIR/probe.out"
check_eq "the native program kept the focus after the click" enter \
    "$(probe_focus)"
ws_input "move 20 700"
ws_as wl-copy "first text"
check_soon "a text copied natively is filed as entry 1" balloon_names "01 \["
text2=$'Grüße, 世界 ✓\r\nzweite Zeile'
ws_as wl-copy "$text2"
check_soon "a second one as entry 2" balloon_names "02 \["
invoke() {
    local action=$1 want=$2
    component invokeShortcut "$action" >/dev/null
    if xs_wait_for 5 wl_paste_is "$want"; then
        echo "ok: the service's $action puts \"$want\" on the clipboard"
    else
        fail "$action: wanted \"$want\", wl-paste reads \"$(wl_paste)\""
    fi
}
invoke prior-idx "first text"
invoke next-idx "$text2"
invoke next-grp "red zero"
invoke next-grp "green zero"
invoke prior-grp "red zero"
invoke prior-grp "$text2"
invoke prior-idx "first text"
# No key was held: the chord reads as pressed once and then released, so the next ticks show
# and take down the list window and the balloon with it (which would otherwise stand for the
# step's ten seconds).
check_soon "the balloon goes once the hot keys are done" no_balloon

# ---- The hot keys by real key presses, the native program in front ----------------------------
ws_step Control_L+Down "$text2"
ws_step Control_L+Up "first text"
ws_step Control_L+Right "red zero"
ws_step Control_L+Left "first text"
# Quick presses: Ctrl let go 20 ms after the key; the list window, and the balloon with it,
# still go once the keys are up.
for round in 1 2; do
    ws_input "quick Control_L+Down 20"
    check_soon "a quick Ctrl+Down steps forward ($round)" wl_paste_is "$text2"
    check_soon "the balloon goes after a quick Ctrl+Down ($round)" no_balloon
    ws_input "quick Control_L+Up 20"
    check_soon "a quick Ctrl+Up steps back ($round)" wl_paste_is "first text"
    check_soon "the balloon goes after a quick Ctrl+Up ($round)" no_balloon
done
# KWin keeps a shortcut's key press from the focused program but lets its release through.
check_eq "the native program got no press of the hot keys' keys" "" \
    "$(grep -E '^key (103|108|105|106) 1$' "$XS_DIR/probe.out")"

# ---- The chord: the list window, and its balloon, stay while Ctrl is held ---------------------
ws_input "down Control_L"
ws_input "tap Down"
check_soon "the balloon shows while Ctrl is held" balloon_names "02 \["
sleep 0.3
check_eq "it stays while Ctrl is held" 0 "$(balloon_names "02 \["; echo $?)"
ws_input "up Control_L"
check_soon "it goes when Ctrl is released" no_balloon

# ---- The menu hot key: the popup menu opens at the window -----------------------------------
ws_step Control_L+Up "first text"
ws_input "chord Control_L+Shift_L+m"
check_soon "the menu hot key opens the popup menu" popup_menu
eval "$(xdotool getwindowgeometry --shell "$(popup_menu)" 2>/dev/null)"
check_eq "the popup menu opens at the main window's corner" "300,200" "$X,$Y"
# The keyboard is XWayland's, and KWin names the main window active.
main_x_window() {
    local w
    for w in $(xdotool search --all --pid "$KESTRIO_PID" --classname kestrio-main); do
        xwininfo -id "$w" | grep -q "Absolute upper-left X:  300" && echo "$w"
    done
}
main_has_focus() {
    [ "$(probe_focus)" = leave ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$(main_x_window)" ]
}
check_soon "the main window has the focus for the menu's keys" main_has_focus
ws_input "tap Escape"
check_soon "Escape closes the popup menu" no_popup_menu
# The menu left the window in the focus mode; the native program takes the focus back, and
# the window is a picture again.
ks_focus_probe
check_soon "the native program has the focus again" probe_has_focus
check_soon "the window is a picture again after the menu" x_window_gone

# ---- The focus mode: the window comes forward for the keyboard, and goes back -------------
ws_input "chord Control_L+Shift_L+f"
check_soon "the toggle-focus hot key gives the window the focus" main_has_focus
ws_input "tap k"
ks_focus_probe
check_soon "the native program has the focus back" probe_has_focus
check_soon "what was typed in the window goes on the clipboard when the focus leaves" \
    wl_paste_is "kfirst text"
check_soon "the window is a picture again after the focus mode" x_window_gone

# ---- Owners that leave, file lists, secrets ---------------------------------------------------
ws_as "$KESTRIO_WL_OWNER" text "its owner leaves" >/dev/null &
owner=$!
check_soon "an owner's text is filed as entry 3" balloon_names "03 \["
kill "$owner"
wait "$owner" 2>/dev/null
check_soon "the text still pastes after its owner left" wl_paste_is "its owner leaves"
ws_as "$KESTRIO_WL_OWNER" files $'file:///tmp/one\r\nfile:///tmp/two\r\n' >/dev/null &
XS_PIDS+=($!)
check_soon "a file list is shown as files, not filed" balloon_names "CLIPBOARD is FILE"
ws_as "$KESTRIO_WL_OWNER" secret "hunter2" >/dev/null &
XS_PIDS+=($!)
check_soon "the secret is on the clipboard" wl_paste_is "hunter2"
# Changes are read in order: the next text is entry 4 only if neither was filed.
ws_as wl-copy "after the secret"
check_soon "neither the file list nor the secret was filed" balloon_names "04 \["
check_eq "the native program kept the focus" enter "$(probe_focus)"

# ---- An X program pastes the same bytes -----------------------------------------------------
# KWin hands the selection to X programs while one of them has the focus.
xmessage -name other -geometry 200x50+20+20 "an X program" &
XS_PIDS+=($!)
check_soon "the X program has the focus" sh -c "xdotool getactivewindow getwindowname | grep -qx other"
x_pastes() { [ "$(timeout 5 xclip -selection clipboard -o)" = "$text2" ]; }
invoke prior-idx "its owner leaves"
invoke prior-idx "$text2"
check_soon "an XWayland program pastes the exact text" x_pastes

# ---- Gone with the program ----------------------------------------------------------------
stop_kestrio "$KESTRIO_PID"
check_eq "Kestrio ends on SIGTERM" 0 "$STOP_STATUS"
check_soon "the data file is written on the way out" grep -q '^List:' "$dir/Kestrio.dat"
check_eq "it keeps the window's rectangle" "left:300, top:200, right:700, bottom:280" \
    "$(head -n1 "$dir/Kestrio.dat")"
check_eq "its shortcuts are taken back on the way out" "" \
    "$(component shortcutNames | grep -o "'prior-idx'")"

# ---- The refused keystroke: the same message as on X11, and no other --------------------
# Another program holds Ctrl+Shift+F, Kestrio's get-focus hot key.
other="['othertool','grab','Other tool','Grab']"
accel doRegister "$other" >/dev/null
check_eq "another component takes Ctrl+Shift+F" "([$((ctrl | shift | 0x46))],)" \
    "$(accel setShortcut "$other" "[$((ctrl | shift | 0x46))]" 6)"

dir2=$(ws_kestrio_folder second)
(cd "$dir2" && exec "${WS_CMD[@]}" "$KESTRIO" 2>>"$dir2/kestrio.log") &
KESTRIO_PID=$!
XS_PIDS+=("$KESTRIO_PID")
check_soon "a message box comes up" sh -c \
    "xdotool search --all --onlyvisible --pid $KESTRIO_PID --classname kestrio-message"
box=$(xdotool search --all --onlyvisible --pid "$KESTRIO_PID" --classname kestrio-message | head -n1)
check_eq "the keystroke another component holds is refused" "FAIL: RegisterHotKey(): get focus" \
    "$(xprop -id "$box" _KESTRIO_TEXT | sed 's/^[^"]*"//; s/"$//')"
# Return, typed through KWin, closes it once it has the focus; KWin may give the focus a
# moment late.
box_gone() { ! xwininfo -id "$box" 2>/dev/null | grep -q IsViewable; }
dismiss() {
    box_gone && return 0
    xdotool windowactivate "$box" 2>/dev/null
    xs_wait_for 2 sh -c "[ \"\$(xdotool getactivewindow)\" = $box ]" || return 1
    ws_input "tap Return"
    xs_wait_for 2 box_gone
}
check_soon "the message box goes" dismiss
check_eq "no other hot key was refused" "" \
    "$(xdotool search --all --onlyvisible --pid "$KESTRIO_PID" --classname kestrio-message)"

names=$(component shortcutNames)
check_eq "the service holds the other five" 5 "$(grep -o "'[a-z-]*'" <<<"$names" | wc -l)"
check_eq "the refused action is not left behind" "" "$(grep -o "'toggle-focus'" <<<"$names")"
check_eq "the other component keeps its keystroke" "([$((ctrl | shift | 0x46))],)" \
    "$(accel shortcut "$other")"

stop_kestrio "$KESTRIO_PID"
xs_stop
ks_stop_kwin
check_eq "KWin and its XWayland are gone at the end" "" "$(ps -o pid=,stat=,comm= -p "$(tr ' ' , <<<"$KS_FAMILY")" | grep -v ' Z')"
finish
