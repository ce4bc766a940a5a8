#!/usr/bin/env bash
# Kestrio on a private X display (Xvfb with openbox and a tray), for machines without a
# desktop: it copies a few texts in another program, steps through them with the hot keys,
# opens the list and the menu, and saves a screenshot of each step (with scrot, when
# installed) in a demo/ folder beside the program.
#
#   platform/x11/demo.sh [path/to/kestrio]     (default: build/kestrio, pictures in build/demo)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$root/build/kestrio}")
[ -x "$program" ] || { echo "no program at $program (run make first)" >&2; exit 1; }
out="$(dirname "$program")/demo"
mkdir -p "$out"
rm -f "$out"/*.png

source "$root/tests/e2e/xsession.sh"
start_xsession
set +e
work="$XSESSION_DIR/work"
mkdir -p "$work"
shot() {
    sleep 0.4
    if command -v scrot >/dev/null; then
        scrot -o "$out/$1.png" && echo "  screenshot: $out/$1.png"
    fi
}
say() { echo "$*"; }

say "Kestrio on the private display $DISPLAY"
xmessage -geometry 360x80+60+60 -name other "Another program (it holds the focus)" &
XSESSION_PIDS+=($!)
(cd "$work" && exec "$program" 2>/dev/null) &
XSESSION_PIDS+=($!)
wait_for 10 sh -c 'xdotool search --classname kestrio-main' || { echo "Kestrio did not start" >&2; exit 1; }
sleep 1
xdotool search --classname other windowactivate --sync >/dev/null 2>&1
xdotool mousemove 200 300
shot 1-start

for text in "Hello from another program" "A second text" $'Two lines,\nthe second one'; do
    say "Another program copies: ${text//$'\n'/ | }"
    printf '%s' "$text" | xclip -selection clipboard -i
    sleep 0.6
done
shot 2-captured

say "Ctrl held, Up pressed twice: older entries, with the list window beside"
xdotool keydown ctrl key Up
sleep 0.3
xdotool key Up
shot 3-browsing
xdotool keyup ctrl
say "  the clipboard now holds: $(xclip -selection clipboard -o)"

say "Ctrl+Right: the red templates"
xdotool key ctrl+Right
shot 4-red

say "Ctrl+Shift+M: the menu"
xdotool key ctrl+shift+m
shot 5-menu
xdotool key Escape

say "Exit: the data file it leaves behind"
sleep 0.3
kill -TERM "${XSESSION_PIDS[-1]}"
wait "${XSESSION_PIDS[-1]}"
sed 's/^/  /' "$work/Kestrio.dat"
