#!/usr/bin/env bash
# A short session with Kestrio on a private desktop (Xvfb, openbox, a compositor so that the
# translucent window shows as such, and trayer as the notification area), driven as a user
# would with xdotool: texts copied in a terminal, the history and a template group browsed
# with the hot keys while Ctrl is held, the popup menu, the settings dialog. Each moment is
# kept as a PNG screenshot; the trace log and the resulting data file are kept beside them,
# and index.html shows the pictures in order. Given a Windows build folder, the Windows
# program's session under Wine follows (scripts/demo-windows.sh), in windows/.
#
#   scripts/demo.sh <kestrio program> [output folder] [Windows build folder]
#
# The default output is build/demo. The program should be a build with traces (one without
# NDEBUG: `make demo` builds one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:?usage: scripts/demo.sh <kestrio program> [output folder]}")
out=${2:-$root/build/demo}
windows_build=${3:-}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

source "$root/scripts/xsession.sh"
xs_need_packages xvfb openbox trayer xdotool xclip x11-utils xcompmgr imagemagick hsetroot xterm xfonts-base

rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")
work=$XS_DIR/kestrio
mkdir -p "$work" "$XS_DIR/run"
chmod 700 "$XS_DIR/run"
export XDG_RUNTIME_DIR=$XS_DIR/run

# ---- The desktop ---------------------------------------------------------------------------------
xs_start --tray --compositor --geometry 1024x768x24
hsetroot -add '#16324a' -add '#4f7ea3' -gradient 160 >/dev/null 2>&1 || true

# Some notes in a terminal, the window the user copies from: a triple click selects a line,
# Ctrl+Shift+C copies it to the clipboard, as in most terminals.
cat >"$XS_DIR/notes.txt" <<'EOF'
Release checklist, Tuesday
git tag -s v1.1.21 -m 'Kestrio 1.1.21'
https://example.org/kestrio/handbook#hot-keys
Call Anna about invoice 4711 before noon
EOF
terminal_rows=12
terminal_border=2
xs_spawn xterm xterm -geometry 64x${terminal_rows}+40+60 -b "$terminal_border" -fa '' -fn 9x15 \
    -bg '#fdfcf7' -fg '#20262e' \
    -xrm 'XTerm*VT100.translations: #override Shift Ctrl <Key>C: copy-selection(CLIPBOARD)' \
    -xrm 'XTerm*highlightColor: #b8d4f0' \
    -T "notes.txt - terminal" -e sh -c "cat '$XS_DIR/notes.txt'; exec sleep 100000"
xs_wait_for 10 sh -c 'xdotool search --classname xterm' || { echo "xterm did not start" >&2; exit 1; }
terminal=$(xdotool search --classname xterm | head -n1)

# Three groups of templates, as a user keeps them; the window where the defaults put it
# (scripts/demo.dat, also the Windows program's).
cp "$root/scripts/demo.dat" "$work/Kestrio.dat"

# ---- Helpers -------------------------------------------------------------------------------------
shots=()
captions=()
shot() {
    local name=$1 caption=$2
    sleep 0.4  # let the compositor paint the last change
    local file
    file=$(printf '%02d-%s.png' $((${#shots[@]} + 1)) "$name")
    import -window root "$out/$file"
    shots+=("$file")
    captions+=("$caption")
    echo "$file: $caption"
}

balloon() {
    local w
    for w in $(xdotool search --onlyvisible --classname kestrio-balloon 2>/dev/null); do
        xprop -id "$w" WM_NAME | sed -n 's/^WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p'
    done
}
balloon_starts() { [[ "$(balloon)" == "$1"* ]]; }
clipboard() { timeout 5 xclip -selection clipboard -o 2>/dev/null; }
html() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'; }
one_line() { tr '\n' ' ' | sed 's/ *$//'; }

# Selects the terminal's line that reads $1 with a triple click and copies it. The row is
# found by the line's content in the notes, and its height measured on the terminal as it
# is (its rows and border are fixed above), so that whatever font the terminal got, the
# click lands on that line; the clipboard must then hold it. Shift goes down before Ctrl
# and up after it, so that Ctrl is never held alone (that is Kestrio's activation chord).
copy_line() {
    local text=$1 line row height cell_h
    line=$(grep -nxF -- "$text" "$XS_DIR/notes.txt" | head -n1 | cut -d: -f1)
    [ -n "$line" ] || { echo "copy_line: no line \"$text\" in the notes" >&2; exit 1; }
    row=$((line - 1))
    height=$(xwininfo -id "$terminal" | awk '/^  Height:/ { print $2 }')
    cell_h=$(((height - 2 * terminal_border) / terminal_rows))
    xdotool mousemove --window "$terminal" 40 $((terminal_border + row * cell_h + cell_h / 2)) \
        click --repeat 3 --delay 60 1
    sleep 0.2
    xdotool keydown shift keydown ctrl key c keyup ctrl keyup shift
    wait_or_die "the terminal's line \"$text\" did not reach the clipboard" \
        sh -c '[ "$(timeout 5 xclip -selection clipboard -o)" = "$1" ]' _ "$text"
}

# Kestrio's popup menu: a window of its own, straight on the root, without a frame.
menu_open() {
    local id
    for id in $(xwininfo -root -children | awk '/"kestrio": \("kestrio" "kestrio"\)/ { print $1 }'); do
        xwininfo -id "$id" | grep -q IsViewable && return 0
    done
    return 1
}

wait_or_die() {
    local what=$1
    shift
    xs_wait_for 10 "$@" && return 0
    echo "the demo stopped: $what (the screen and the window tree are in $out/failed.*)" >&2
    import -window root "$out/failed.png" || true
    xwininfo -root -tree >"$out/failed.txt" 2>&1 || true
    tail -n 30 "$work/trace.log" >&2
    exit 1
}

# ---- The session ---------------------------------------------------------------------------------
# Something is on the clipboard already when Kestrio starts, as after a login.
printf 'Kestrio keeps every text you copy' >"$XS_DIR/first.txt"
xs_spawn xclip xclip -quiet -selection clipboard -i "$XS_DIR/first.txt"

(cd "$work" && exec "$program" 2>"$work/trace.log") &
kestrio_pid=$!
XS_PIDS+=("$kestrio_pid")
wait_or_die "the main window did not appear" sh -c "xdotool search --all --pid $kestrio_pid --classname kestrio-main"
main=$(xdotool search --all --pid "$kestrio_pid" --classname kestrio-main | head -n1)
tray_icon() {
    local panel
    panel=$(xdotool search --classname '^panel$' | head -n1)
    xwininfo -tree -id "$panel" | grep -q '^        0x'
}
wait_or_die "the tray icon did not appear" tray_icon
sleep 1
shot start "Kestrio has started: its small window sits at the bottom right, opaque while it has the focus, and shows the text that was on the clipboard; the icon is in the tray at the bottom left."

xdotool windowactivate --sync "$terminal"
xdotool mousemove --window "$terminal" 300 150
sleep 0.5
shot translucent "The user works in another window: Kestrio's window turns translucent and lets the mouse through."

serial=1
for line in "git tag -s v1.1.21 -m 'Kestrio 1.1.21'" "https://example.org/kestrio/handbook#hot-keys" \
    "Call Anna about invoice 4711 before noon"; do
    copy_line "$line"
    serial=$((serial + 1))
    wait_or_die "the copy of \"$line\" was not filed" balloon_starts "$(printf "%02d [" "$serial")"
done
shot copied "Three lines copied in the terminal (triple click, Ctrl+Shift+C): each is filed in the history; the balloon names the newest entry, $(balloon | one_line)."

xdotool keydown ctrl
wait_or_die "holding Ctrl showed no balloon" sh -c "xdotool search --onlyvisible --classname kestrio-balloon"
sleep 0.3
shot ctrl-held "Holding Ctrl: the window becomes more opaque and the balloon names the current entry."

xdotool key Up
sleep 0.3
xdotool key Up
wait_or_die "Ctrl+Up did not browse" balloon_starts "02 ["
sleep 0.3
shot history-prior "Ctrl+Up twice: the history steps back to entry $(balloon | one_line); the list window opens above the main window with it selected, and the entry is on the clipboard: \"$(clipboard | one_line)\"."

xdotool key Right
wait_or_die "Ctrl+Right did not reach the templates" balloon_starts "R"
sleep 0.3
shot template "Ctrl+Right: the red template group, entry $(balloon | one_line), in the group's colour; the clipboard now holds \"$(clipboard | one_line)\"."

xdotool key Up
wait_or_die "Ctrl+Up did not step in the red group" balloon_starts "R01"
sleep 0.3
shot template-next "Ctrl+Up within the group: the next template, $(balloon | one_line), goes on the clipboard: \"$(clipboard | one_line)\"."

xdotool keyup ctrl
wait_or_die "releasing Ctrl did not hide the list" sh -c "! xdotool search --onlyvisible --classname kestrio-list | grep -q ."
sleep 0.3
shot released "Ctrl released: the list closes, the window goes back to its translucent rest; the chosen template is ready to paste."

# The popup menu, from a right click on the tray icon.
panel=$(xdotool search --classname '^panel$' | head -n1)
icon=$(xwininfo -tree -id "$panel" | awk '/^        0x/ { icon = $1 } END { print icon }')
xdotool mousemove --window "$icon" 11 11 click 3
wait_or_die "the popup menu did not open" menu_open
sleep 0.3
shot menu "A right click on the tray icon opens the popup menu: the history with serial numbers and capture times, the three template groups, Settings and Exit."

# Up from the top wraps to the last item; Exit, Settings, then blue, green, red.
for _ in 1 2 3 4 5; do xdotool key Up; sleep 0.1; done
xdotool key Right
sleep 0.4
shot menu-red "The red submenu lists the group's entries, highest index first."

xdotool key Escape
sleep 0.2
xdotool key Escape
sleep 0.4
xdotool mousemove --window "$icon" 11 11 click 3
sleep 0.5
xdotool key Up
sleep 0.1
xdotool key Up
sleep 0.1
xdotool key Return
wait_or_die "the settings dialog did not open" sh -c "xdotool search --onlyvisible --name '^Kestrio Settings$'"
sleep 0.8
shot settings "Settings from the menu: opacities, the activation chord, the six hot keys, the list window and the sizes of the four groups."
xdotool key Escape
wait_or_die "the settings dialog did not close" sh -c "! xdotool search --onlyvisible --name '^Kestrio Settings$'"

# The end of the session: the program closes as on "Exit" and writes its data file.
kill -TERM "$kestrio_pid"
wait "$kestrio_pid" || true
cp "$work/Kestrio.dat" "$out/Kestrio.dat"
cp "$work/trace.log" "$out/trace.log"

# ---- The Windows program ---------------------------------------------------------------------
if [ -n "$windows_build" ]; then
    xs_stop
    "$root/scripts/demo-windows.sh" "$windows_build" "$out/windows"
fi

# ---- The index page ------------------------------------------------------------------------------
{
    cat <<'EOF'
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Kestrio: a short session</title>
<style>
  body { font-family: sans-serif; max-width: 1060px; margin: 2em auto; color: #20262e; }
  figure { margin: 0 0 2.5em 0; }
  img { width: 1024px; max-width: 100%; border: 1px solid #889; }
  figcaption { margin-top: 0.4em; }
</style>
</head>
<body>
<h1>Kestrio: a short session</h1>
EOF
    echo "<p>Recorded by <code>make demo</code> on a private X display on $(date -u '+%Y-%m-%d %H:%M UTC'). The program's own files: <a href=\"trace.log\">trace log</a>, <a href=\"Kestrio.dat\">data file</a>.</p>"
    for i in "${!shots[@]}"; do
        printf '<figure><img src="%s" alt="step %d"><figcaption>%d. %s</figcaption></figure>\n' \
            "${shots[i]}" $((i + 1)) $((i + 1)) "$(html <<<"${captions[i]}")"
    done
    if [ -f "$out/windows/captions.tsv" ]; then
        echo '<h2>The Windows program, under Wine</h2>'
        n=0
        while IFS=$'\t' read -r file caption; do
            n=$((n + 1))
            printf '<figure><img src="windows/%s" alt="Windows step %d"><figcaption>%d. %s</figcaption></figure>\n' \
                "$file" "$n" "$n" "$(html <<<"$caption")"
        done <"$out/windows/captions.tsv"
    fi
    echo '</body>'
    echo '</html>'
} >"$out/index.html"
echo "The demo is in $out/index.html"
