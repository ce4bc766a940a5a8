#!/usr/bin/env bash
# A copy of 1 GB is not taken: the program reads no further than its limit (128 MiB), says
# so with a notice, and its memory stays far below the offer. The next copy is filed.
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
clip_set small
check_soon "a text is filed as entry 01" balloon_names "01 \\["

peak_kib() { awk '$1 == "VmHWM:" { print $2 }' "/proc/$KESTRIO_PID/status"; }
before=$(peak_kib)

# 1 GiB of text in pieces of 1 MiB, as fast as they are taken; the owner announces one
# piece, so the program learns the size only by reading.
"$OWNER" --slowly 0 --piece 1048576 --repeat-to 1073741824 \
    UTF8_STRING="a line of the text that never ends, written again and again......"$'\n' \
    >"$XS_DIR/owner.log" &
owner=$!
XS_PIDS+=("$owner")
xs_wait_for 60 balloon_names "TEXT is TOO BIG" &&
    echo "ok: the notice says the text is too big" || fail "no notice for a 1 GB text"

kill -TERM "$owner" 2>/dev/null
wait "$owner" 2>/dev/null
sent=$(sed -n 's/^pieces //p' "$XS_DIR/owner.log")
echo "the owner sent ${sent:-?} bytes, the peak RSS went from $before KiB to $(peak_kib) KiB"
((${sent:-0} < 256 * 1048576)) && echo "ok: reading stopped at the limit" ||
    fail "the program took ${sent:-?} bytes of a 1 GB offer"
(($(peak_kib) - before < 384 * 1024)) && echo "ok: memory stayed bounded" ||
    fail "the peak RSS grew by $(($(peak_kib) - before)) KiB"

clip_set after
# Entry 02, not 03: the big text was not filed.
check_soon "the next copy is filed as entry 02" balloon_names "02 \\["
kill -0 "$KESTRIO_PID" 2>/dev/null && echo "ok: still running" || fail "the program ended"

stop_kestrio
check_eq "the program ends on SIGTERM" 0 "$STOP_STATUS"
finish
