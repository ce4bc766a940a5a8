#!/usr/bin/env bash
# Kestrio in a GNOME session, run as an ordinary user (../gnome_session.sh starts it):
# gnome-shell --headless with XWayland, a native GTK window in front,
# real keys and pointer through mutter's RemoteDesktop. The hot keys through the
# GlobalShortcuts portal (the user's approval written as the approval dialog writes it),
# captures and write-back through XWayland's clipboard, the chord and the list window, the
# window's place, translucency and what mutter does with its input shape, the popup menu
# without a tray, the focus mode, the save on SIGTERM. session.sh KESTRIO
here=$(cd "$(dirname "$0")" && pwd)
KESTRIO=${1:?the program under test}
export KESTRIO
source "$here/../../e2e/lib.sh"
source "$here/shell_session.sh"
set +e

# ---- The user's side, before the session starts ---------------------------------------------
# The portal knows the program by the desktop entry named after its id (one whose program
# is not there is no entry at all), read when the portal starts.
mkdir -p "$HOME/.local/share/applications"
cat >"$HOME/.local/share/applications/org.kestrio.Kestrio.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Kestrio
Exec=$KESTRIO
ENTRY
# The approval, as GNOME's dialog writes it when the user adds the shortcuts: the program
# among the applications, and its shortcuts in GTK's notation.
shortcuts=/org/gnome/settings-daemon/global-shortcuts/org.kestrio.Kestrio/
gs_prepare() {
    gsettings set org.gnome.settings-daemon.global-shortcuts applications "['org.kestrio.Kestrio']"
    gsettings set "org.gnome.settings-daemon.global-shortcuts.application:$shortcuts" shortcuts \
        "[('prior-idx', {'shortcuts': <['<Control>Up']>}),
          ('next-idx', {'shortcuts': <['<Control>Down']>}),
          ('prior-grp', {'shortcuts': <['<Control>Left']>}),
          ('next-grp', {'shortcuts': <['<Control>Right']>}),
          ('menu', {'shortcuts': <['<Shift><Control>m']>}),
          ('toggle-focus', {'shortcuts': <['<Shift><Control>f']>})]"
}
GS_BEFORE=gs_prepare
gs_start || exit 1
gs_leave_overview || fail "the overview does not go"

# What comes up once at start (a program, the portal's binding) may take long on a loaded
# machine.
check_start() {
    local what=$1
    shift
    if xs_wait_for 60 "$@"; then echo "ok: $what"; else fail "$what"; fi
}

# ---- The test's programs: keys and pointer, and the native window ------------------------
fed() {
    local name=$1
    shift
    mkfifo "$XS_DIR/$name.in"
    eval "exec {FD_$name}<>\"$XS_DIR/$name.in\""
    "$@" <"$XS_DIR/$name.in" >"$XS_DIR/$name.out" 2>>"$XS_DIR/$name.log" &
    XS_PIDS+=($!)
}
feed() { echo "$2" >"$XS_DIR/$1.in"; }
fed keys python3 "$here/keys.py"
xs_wait_for 20 grep -q ready "$XS_DIR/keys.out" || { fail "no RemoteDesktop session"; finish; }
input() {
    local before
    before=$(grep -c '^ok' "$XS_DIR/keys.out")
    feed keys "$1"
    xs_wait_for 5 sh -c "[ \$(grep -c '^ok' '$XS_DIR/keys.out') -gt $before ]"
}
GDK_BACKEND=wayland fed probe python3 "$here/probe.py"
focused_is() { [ "$(gs_focused)" = "$1" ]; }
xs_wait_for 30 grep -q '^shown' "$XS_DIR/probe.out" || fail "the native program does not start"
# The native program takes the focus, as when the user clicks it.
# It must hear of it itself: seen on a loaded machine, the shell counted a new window as
# focused that had not been told (no keyboard focus, so no clipboard): the focus is then
# taken away and given again.
probe_told() { [ "$(grep -E '^focus ' "$XS_DIR/probe.out" | tail -n1)" = "focus in" ]; }
focus_probe() {
    gs_eval 'global.get_window_actors().map(a => a.meta_window)
        .find(w => w.get_title() == "kestrio-probe").activate(global.get_current_time())' >/dev/null
    xs_wait_for 5 focused_is kestrio-probe && xs_wait_for 3 probe_told && return 0
    gs_eval 'global.display.unset_input_focus(global.get_current_time())' >/dev/null
    return 1
}
check_start "the native program has the focus" focus_probe
# What the native program pastes, as hexadecimal bytes.
native_paste() {
    local before
    before=$(grep -c '^paste ' "$XS_DIR/probe.out")
    feed probe paste
    xs_wait_for 5 sh -c "[ \$(grep -c '^paste ' '$XS_DIR/probe.out') -gt $before ]" || return 1
    grep '^paste ' "$XS_DIR/probe.out" | tail -n1 | cut -d' ' -f2
}
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
native_pastes() { [ "$(native_paste)" = "$(hex "$1")" ]; }
native_pastes_hex() { [ "$(native_paste)" = "$1" ]; }

# ---- Kestrio ------------------------------------------------------------------------------
dir=$(new_folder app)
cat >"$dir/Kestrio.dat" <<'DATA'
left:300, top:200, right:700, bottom:280
hotKey:A26, A28, A25, A27, B4D, B46
textNum:32, 3, 3, 3
1:0:red zero
2:0:green zero
DATA
(cd "$dir" && exec "$KESTRIO" 2>>"$dir/kestrio.log") &
KESTRIO_PID=$!
XS_PIDS+=("$KESTRIO_PID")
check_start "the main window is there" sh -c "xdotool search --all --pid $KESTRIO_PID --classname kestrio-main"
KESTRIO_MAIN=$(xdotool search --all --pid "$KESTRIO_PID" --classname kestrio-main | head -n1)
check_start "the main window is shown" is_mapped "$KESTRIO_MAIN"
focus_probe || fail "the native program does not take the focus back"
# The portal binds the six once the program asks (the approval is there already).
check_start "the portal has the six hot keys bound" sh -c "[ \"\$(gdbus call --session -d org.gnome.Shell \
    -o /org/gnome/Shell -m org.gnome.Shell.Eval 'Main.shellDBusService._grabbedAccelerators.size')\" = \"(true, '6')\" ]"
check_eq "nothing was refused" "" "$(grep -E 'did not bind|portal:' "$dir/kestrio.log")"

# ---- Captures while the native program has the focus ----------------------------------------
text1='Grüße, 世界 ✓ nativ kopiert'
# Only the program with the keyboard focus may set the clipboard.
check_soon "the native program has the focus to copy" focus_probe
feed probe "copy $(hex "$text1")"
check_soon "a text the native program copies is filed as entry 1" balloon_names "01 \["
# An X11 program copies one with a line break, CR LF.
text2=$'zweite Zeile\r\nvon X11 — ✓'
printf '%s' "$text2" | xclip -selection clipboard -i
check_soon "a text an X11 program copies is filed as entry 2" balloon_names "02 \["
focus_probe

# ---- The hot keys, by real key presses, over the native program -------------------------
keys_before=$(grep -c '^key ' "$XS_DIR/probe.out")
step() {
    local keys=$1 want=$2
    input "chord $keys"
    if xs_wait_for 5 native_pastes "$want"; then
        echo "ok: $keys: the native program pastes \"$want\""
    else
        fail "$keys: wanted \"$want\", the native program pastes $(native_paste)"
    fi
}
step ctrl+up "$text1"
step ctrl+down "$text2"
x_pastes() { [ "$(timeout 5 xclip -selection clipboard -o)" = "$1" ]; }
check_soon "an X11 program pastes the exact text, CR LF and all" x_pastes "$text2"
step ctrl+right "red zero"
step ctrl+right "green zero"
step ctrl+left "red zero"
step ctrl+left "$text2"
step ctrl+up "$text1"
check_eq "the native program kept the focus" kestrio-probe "$(gs_focused)"
check_eq "no key of the hot keys reached the native program" "" \
    "$(tail -n +$((keys_before + 1)) <(grep '^key ' "$XS_DIR/probe.out") | grep -E '^key (103|108|105|106)$')"

# ---- The window: at the data file's rectangle, translucent; what a click does ---------------
# The colour of the screen's pixel $1,$2 as "R G B", from the shell's screenshot.
shot() {
    rm -f "$XS_DIR/shot.png"
    gs_call org.gnome.Shell.Screenshot /org/gnome/Shell/Screenshot \
        org.gnome.Shell.Screenshot.Screenshot false false "$XS_DIR/shot.png" >/dev/null &&
        python3 "$here/pixels.py" "$XS_DIR/shot.png" >"$XS_DIR/shot.rgb"
}
pixel() { od -An -tu1 -j $((($2 * 1024 + $1) * 3)) -N3 "$XS_DIR/shot.rgb" | xargs; }
probe_colour="32 96 160"
blended() {
    local -a got=($(pixel "$1" "$2")) under=($probe_colour)
    for i in 0 1 2; do
        ((got[i] > under[i] && got[i] < 255)) || return 1
    done
}
covered() { [ "$(pixel "$1" "$2")" != "$probe_colour" ]; }
shot
check_eq "left of the window the native program shows" "$probe_colour" "$(pixel 295 240)"
check_eq "right of the window the native program shows" "$probe_colour" "$(pixel 705 240)"
check_eq "above the window the native program shows" "$probe_colour" "$(pixel 500 195)"
if covered 302 240 && covered 697 240 && covered 500 202 && covered 500 277; then
    echo "ok: the window covers 300,200 to 700,280"
else
    fail "the window is not at the data file's rectangle"
fi
if blended 500 240; then
    echo "ok: the window is translucent over the native program"
else
    fail "the window is not see-through: $(pixel 500 240)"
fi
eval "$(xdotool getwindowgeometry --shell "$KESTRIO_MAIN")"
check_eq "XWayland has the window at 300,200" "300,200" "$X,$Y"
# Kestrio gives the window an empty input shape (click-through): what mutter does with it.
# The window mutter finds under a point for the pointer (its reactive pick, input regions
# and all), and where the pointer's events then go.
picked_at() {
    gs_eval "let a = global.stage.get_actor_at_pos(1, $1, $2);
        while (a && !a.meta_window) a = a.get_parent(); a ? a.meta_window.get_title() : 'none'" |
        tr -d '"'
}
input "move 900 700"
under=$(picked_at 500 240)
echo "note: at 500,240, over Kestrio's window, mutter picks the window \"$under\""
marks=$(grep -c '' "$XS_DIR/probe.out")
input "move 500 240"
# The way by the top left corner takes the pointer off the native program first.
pointer_words() { tail -n +$((marks + 1)) "$XS_DIR/probe.out" | grep -E '^(pointer|motion)'; }
xs_wait_for 5 sh -c "tail -n +$((marks + 1)) '$XS_DIR/probe.out' | grep -q '^pointer out'"
clicks_before=$(grep -c '^button ' "$XS_DIR/probe.out")
input "click left"
# A click the native program does not get within a few seconds went to Kestrio's window.
if xs_wait_for 3 sh -c "[ \$(grep -c '^button ' '$XS_DIR/probe.out') -gt $clicks_before ]"; then
    echo "note: a click on the window reaches the native program below"
else
    echo "note: a click on the window does not reach the native program below"
fi
echo "note: the pointer's words at 500,240: $(pointer_words | tail -n 2 | xargs)"
input "move 900 700"
focus_probe

# ---- The chord: the list window follows the hot key, and goes after quick presses ------------
# The list window stands below the main window: 280 to 380.
list_shown() { shot && blended 500 330; }
list_gone() { shot && [ "$(pixel 500 330)" = "$probe_colour" ]; }
input "down ctrl"
input "down up"
check_soon "the list window shows while the hot key is held" list_shown
sleep 0.3
check_eq "the list window stays while the hot key is held" 0 "$(list_shown; echo $?)"
input "up up"
input "up ctrl"
check_soon "the list window goes when the keys are released" list_gone
for i in 1 2 3; do
    input "quick ctrl down 20"
    check_soon "after a quick Ctrl+Down ($i) the list window goes" list_gone
done
check_eq "the native program kept the focus" kestrio-probe "$(gs_focused)"

# ---- No tray on plain GNOME: the popup menu by its hot key, and by a right click -----------
check_eq "no popup menu before the hot key" yes "$(no_popup_menu && echo yes || echo no)"
input "chord ctrl+shift+m"
check_soon "the menu hot key opens the popup menu" popup_menu
eval "$(xdotool getwindowgeometry --shell "$(popup_menu)" 2>/dev/null)"
check_eq "the popup menu opens at the main window's corner" "300,200" "$X,$Y"
input "tap escape"
check_soon "Escape closes the popup menu" no_popup_menu
# The menu brought the window forward, in the focus mode: it leaves it once the focus goes.
focus_probe
see_through() { shot && blended 500 240; }
check_soon "the window is see-through again once the focus has left it" see_through

# ---- The focus mode: the window comes forward for the keyboard and the pointer -------------
current=$(native_paste)
input "chord ctrl+shift+f"
check_soon "the toggle-focus hot key gives the window the focus" focused_is Kestrio
opaque() { shot && [ "$(pixel 500 240)" = "255 255 255" ]; }
check_soon "in the focus mode the window stands at its rectangle, opaque" opaque
input "move 500 240"
input "click right"
check_soon "a right click on the main window opens the popup menu" popup_menu
input "tap escape"
check_soon "Escape closes it" no_popup_menu
input "move 900 700"
input "tap k"
focus_probe
# The key goes before the text: the edit control's caret stands at its start.
check_soon "what was typed in the window goes on the clipboard when the focus leaves" \
    native_pastes_hex "$(hex k)$current"
check_soon "the window is see-through again" see_through

# ---- The save on SIGTERM ------------------------------------------------------------------
stop_kestrio "$KESTRIO_PID"
check_eq "Kestrio ends on SIGTERM" 0 "$STOP_STATUS"
check_soon "the data file is written on the way out" grep -q '^List:' "$dir/Kestrio.dat"
check_eq "it keeps the window's rectangle" "left:300, top:200, right:700, bottom:280" \
    "$(head -n1 "$dir/Kestrio.dat")"
finish
