#!/usr/bin/env bash
# A text copied in a program that then exits can still be pasted: Kestrio keeps it on the
# clipboard, silently, a big one included. A file list is not kept.
source "$(dirname "$0")/lib.sh"
OWNER=${KESTRIO_TEST_OWNER:?KESTRIO_TEST_OWNER names the test clipboard owner}
xs_start --tray || exit 1
set +e

dir=$(new_folder app)
write_plain_data_file "$dir/Kestrio.dat"
start_other
start_kestrio "$dir" || finish
focus_other
check_soon "out of the focus mode" main_is_translucent


# Copies with xclip in the foreground (so that its pid is known), waits for the capture's
# balloon to name entry $2, lets the balloon go, and ends xclip.
copy_then_exit() {
    local file=$1 serial=$2
    xclip -selection clipboard -i -quiet "$file" >/dev/null 2>&1 &
    local pid=$!
    XS_PIDS+=("$pid")
    check_soon "the copy is filed as entry $serial" balloon_names "$serial \\["
    xs_wait_for 5 no_balloon
    kill "$pid"
    wait "$pid" 2>/dev/null
}

printf 'kept after its program exits' >"$XS_DIR/small.txt"
copy_then_exit "$XS_DIR/small.txt" 01
check_eq "the take-over shows no balloon" "" "$(sleep 0.6; balloon_text)"
check_soon "the text can still be pasted" clip_is 'kept after its program exits'
# And the window did not turn into a notice: the next copy is entry 02.
awk 'BEGIN { for (i = 0; i < 40000; i++) printf "line %06d of a text too big for one piece\n", i }' >"$XS_DIR/big.txt"
copy_then_exit "$XS_DIR/big.txt" 02
xs_wait_for 8 sh -c "timeout 5 xclip -selection clipboard -o | cmp -s - '$XS_DIR/big.txt'"
check_eq "a big text can still be pasted whole" same \
    "$(timeout 5 xclip -selection clipboard -o | cmp -s - "$XS_DIR/big.txt" && echo same || echo different)"

# A file manager's list is shown, not filed, and not kept when its owner exits.
"$OWNER" text/uri-list=$'file:///tmp/kept%20not\r\n' UTF8_STRING=/tmp/kept\ not >/dev/null &
pid=$!
XS_PIDS+=("$pid")
check_soon "a file list is shown as one" balloon_names "CLIPBOARD is FILE"
kill "$pid"
wait "$pid" 2>/dev/null
sleep 0.5
check_eq "a file list is not kept once its owner exits" "" "$(clip_get)"

stop_kestrio
check_eq "the program ends on SIGTERM" 0 "$STOP_STATUS"
finish
