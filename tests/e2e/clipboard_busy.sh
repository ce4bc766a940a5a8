#!/usr/bin/env bash
# While a 50 MB copy is being transferred, and while a clipboard owner hangs, the program
# goes on: its opacity follows the pointer and a hot key puts an entry on the clipboard.
# A hung owner is given up with the open error notice, and the next copy is filed.
source "$(dirname "$0")/lib.sh"
OWNER=${KESTRIO_TEST_OWNER:?KESTRIO_TEST_OWNER names the test clipboard owner}
xs_start --tray || exit 1
set +e

dir=$(new_folder app)
cat >"$dir/Kestrio.dat" <<'DATA'
left:300, top:200, right:700, bottom:300
iconNotif:1
alphaDefault:120, alphaMouse:40 alphaActive:200
ctrl:1, shift:0, alt:0, win:0
hotKey:A26, A28, A25, A27, B4D, B46
List:200, 100
textNum:32, 32, 32, 32
1:0:red zero
DATA
start_other 300x60+40+500
start_kestrio "$dir" || finish
focus_other
check_soon "out of the focus mode" main_is_translucent
clip_set small
check_soon "a text is filed" balloon_names "01 \\["

pointer_moves_opacity() {
    xdotool mousemove 1000 740
    check_soon "$1: far from the window the opacity is alphaDefault" opacity_is 120
    xdotool mousemove 500 250
    check_soon "$1: on the window it is alphaMouse" opacity_is 40
}
hot_key_writes() {
    xdotool key ctrl+Right
    check_soon "$1: the group hot key puts a template on the clipboard" clip_is "red zero"
}
still_running() { kill -0 "$1" 2>/dev/null && ! grep -q '^sent' "$2"; }

# 50 MB in pieces of 64 KB, one every 5 ms: seconds of transfer.
awk 'BEGIN { for (i = 0; i < 850000; i++) printf "line %08d of fifty megabytes of text, copied at once.....\n", i }' \
    >"$XS_DIR/big.txt"
"$OWNER" --slowly 5 --piece 65536 UTF8_STRING=@"$XS_DIR/big.txt" >"$XS_DIR/big.log" &
big=$!
XS_PIDS+=("$big")
xs_wait_for 5 grep -q owned "$XS_DIR/big.log"
sleep 0.5
pointer_moves_opacity "during a 50 MB transfer"
still_running "$big" "$XS_DIR/big.log" || fail "the transfer ended before the checks; they prove nothing"
hot_key_writes "during a 50 MB transfer"

"$OWNER" --never UTF8_STRING=hung >/dev/null &
XS_PIDS+=("$!")
sleep 0.5
pointer_moves_opacity "while an owner hangs"
xdotool key ctrl+Left
check_soon "while an owner hangs: the hot key puts the history back on the clipboard" clip_is small

# An owner that hangs for good is given up, with the notice of a clipboard that will not open.
"$OWNER" --never UTF8_STRING=hung >/dev/null &
XS_PIDS+=("$!")
xs_wait_for 12 balloon_names "CRIPBOARD OPEN ERROR" &&
    echo "ok: a hung owner is given up with the open error" ||
    fail "no open error for a hung owner"
clip_set after
check_soon "the next copy is filed" balloon_names "02 \\["

stop_kestrio
check_eq "the program ends on SIGTERM" 0 "$STOP_STATUS"
finish
