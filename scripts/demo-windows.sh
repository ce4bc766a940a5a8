#!/usr/bin/env bash
# The Windows program in a short session under Wine, on a private desktop like the one of
# scripts/demo.sh (Xvfb, openbox, xcompmgr, trayer), with Wine's notepad as the program the
# user copies from (Wine gives a Windows program its hot keys only while a Wine window has
# the focus): lines copied in notepad, the history browsed with Ctrl+Up, the tray icon's
# menu with the red group open, the settings dialog. Each moment is a PNG in the output
# folder; captions.tsv lists them with their captions, for scripts/demo.sh's index page.
#
#   scripts/demo-windows.sh <Windows build folder> <output folder>
#
# The build folder holds kestrio.exe and the test probe (tests/win32e2e/winprobe.exe), which
# reads the main window's text, so that each step waits until the program has shown it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:?usage: scripts/demo-windows.sh <Windows build folder> <output folder>}")
out=${2:?usage: scripts/demo-windows.sh <Windows build folder> <output folder>}
export KESTRIO=$build/kestrio.exe
probe_exe=$build/tests/win32e2e/winprobe.exe
for f in "$KESTRIO" "$probe_exe"; do
    [ -f "$f" ] || { echo "no $f: build the targets kestrio and winprobe" >&2; exit 1; }
done

source "$root/scripts/xsession.sh"
xs_need_packages xvfb openbox trayer xdotool xclip x11-utils xcompmgr imagemagick hsetroot \
    wine wine64 fonts-wine fonts-vlgothic
export KESTRIO_WINE_DIR=$XS_DIR/wine
source "$root/tests/win32e2e/winlib.sh"

rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")

# ---- The desktop ---------------------------------------------------------------------------------
xs_start --tray --compositor --geometry 1024x768x24
hsetroot -add '#16324a' -add '#4f7ea3' -gradient 160 >/dev/null 2>&1 || true
# A prefix with the fonts a Windows desktop has (see scripts/wine-test.sh).
bash "$root/scripts/wine-test.sh" prefix "$KESTRIO_WINE_DIR"
new_prefix

dir=$(new_folder kestrio)
# The templates and the window's place of scripts/demo.sh.
cp "$root/scripts/demo.dat" "$dir/Kestrio.dat"

die() {
    echo "the Windows demo stopped: $* (the screen is in $out/failed.png)" >&2
    import -window root "$out/failed.png" || true
    exit 1
}

shots=()
captions=()
shot() {
    local name=$1 caption=$2 file
    sleep 0.5  # let the compositor paint the last change
    file=$(printf 'win-%02d-%s.png' $((${#shots[@]} + 1)) "$name")
    import -window root "$out/$file"
    shots+=("$file")
    captions+=("$caption")
    echo "$file: $caption"
}

shown_text() { "$WINE" "$probe_exe" text Kestrio 1000 2>/dev/null; }
shown_is() { [ "$(shown_text)" == "$1" ]; }

# ---- The session ---------------------------------------------------------------------------------
start_notepad || die "notepad did not start"
xdotool windowmove --sync "$NOTEPAD" 40 60 windowsize --sync "$NOTEPAD" 560 220
focus_notepad
lines=("Release checklist, Tuesday" "git tag -s v1.1.21 -m 'Kestrio 1.1.21'"
    "https://example.org/kestrio/handbook#hot-keys" "Call Anna about invoice 4711 before noon")
# The notes arrive whole through the clipboard: Wine drops keys typed fast.
notes=$(printf '%s\n' "${lines[@]}")
clip_set "$notes"
xdotool key ctrl+v
notepad_has_notes() { [ "$("$WINE" "$probe_exe" text "Untitled - Notepad" Edit | tr -d '\r')" == "$notes" ]; }
xs_wait_for 10 notepad_has_notes || die "the notes did not reach notepad"
# Something is on the clipboard already when Kestrio starts, as after a login.
clip_set "Kestrio keeps every text you copy"
start_kestrio_wine "$dir" || die "Kestrio did not start beside notepad"

# A line of notepad, selected with the keys and copied; the window shows it once filed.
copy_line() {
    local row=$1
    focus_notepad
    xdotool key ctrl+Home
    for ((i = 0; i < row; i++)); do xdotool key Down; done
    xdotool key Home shift+End ctrl+c
    xs_wait_for 10 shown_is "${lines[row]}" || die "the copy of \"${lines[row]}\" was not filed"
}
for row in 1 2 3; do
    copy_line "$row"
done
xdotool mousemove 300 400
shot copied "Kestrio.exe under Wine beside notepad: three lines copied there are filed in the history; the newest is in Kestrio's translucent window at the bottom right."

focus_notepad
xdotool keydown ctrl
sleep 0.3
xdotool key Up
sleep 0.3
xdotool key Up
xs_wait_for 10 clip_is "${lines[1]}" || die "Ctrl+Up did not browse the history"
list_shown() { [ "$(xdotool search --onlyvisible --classname kestrio.exe | wc -l)" -ge 2 ]; }
xs_wait_for 10 list_shown || die "the list window did not open"
shot history-prior "Ctrl+Up twice while Ctrl is held: the list window above the main window, the chosen entry selected and on the clipboard."
xdotool keyup ctrl
only_main_shown() { [ "$(xdotool search --onlyvisible --classname kestrio.exe)" = "$KESTRIO_MAIN" ]; }
xs_wait_for 10 only_main_shown || die "the list window stayed after Ctrl was released"

# The tray icon's menu. Wine gives a menu the keys only while its owner has the X focus.
read -r tx ty <<<"$(xwininfo -tree -id "$TRAY_PANEL" | awk '/explorer.exe/ { split($(NF-1), s, /[x+]/); split($NF, a, /\+/); print a[2] + int(s[1] / 2), a[3] + int(s[2] / 2); exit }')"
open_menu() {
    local before
    before=$(xdotool search --onlyvisible --classname kestrio.exe | sort)
    xdotool mousemove "$tx" "$ty" click 3
    menu_open() { [ -n "$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --classname kestrio.exe | sort))" ]; }
    xs_wait_for 10 menu_open || die "the tray icon's menu did not open"
    xdotool windowfocus "$KESTRIO_MAIN"
    sleep 0.3
}
open_menu
# Up from the top wraps to the last item; Exit, Settings, then blue, green, red.
for _ in 1 2 3 4 5; do xdotool key Up; sleep 0.1; done
xdotool key Right
sleep 0.4
shot menu-red "A right click on the tray icon opens the menu: the history, the three template groups (red is open), Settings and Exit."
xdotool key Escape
sleep 0.2
xdotool key Escape
sleep 0.4

open_menu
xdotool key Up Up Return
settings_open() { xdotool search --onlyvisible --name '^Kestrio Settings$'; }
xs_wait_for 10 settings_open || die "the settings dialog did not open"
sleep 0.5
shot settings "Settings from the menu, in the dialog font the template asks for (MS Shell Dlg, which is Tahoma): every label whole, Cancel in katakana."
xdotool windowactivate --sync "$(settings_open | head -n1)" key Escape
xs_wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Kestrio Settings$" | grep -q .' ||
    die "the settings dialog did not close"

close_kestrio 15 || die "Kestrio did not close"
for i in "${!shots[@]}"; do
    printf '%s\t%s\n' "${shots[i]}" "${captions[i]}"
done >"$out/captions.tsv"
echo "The Windows demo is in $out"
