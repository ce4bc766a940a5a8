#!/usr/bin/env bash
# A template typed into the window, not yet stored, survives the X server's death: the
# program saves the data file on its way out.
source "$(dirname "$0")/lib.sh"
xs_start --tray || exit 1
set +e
xvfb=${XS_PIDS[0]}

dir=$(new_folder app)
start_other
clip_set seed
start_kestrio "$dir" || finish
focus_other
check_soon "out of the focus mode" main_is_translucent
# Keys not yet handled when the server dies are lost with it, whatever the program does.
type_into_main 'typed before the end'
check_eq "the template is not saved yet" "" "$(grep -s -E '^1:0:' "$dir/Kestrio.dat")"

# A crash: the server cannot say goodbye, nor remove its lock and socket, so the test does.
kill -KILL "$xvfb"
wait "$xvfb" 2>/dev/null
display=${DISPLAY#:}
[ "$(tr -d ' ' <"/tmp/.X$display-lock")" = "$xvfb" ] && rm -f "/tmp/.X$display-lock" "/tmp/.X11-unix/X$display"
for _ in $(seq 100); do
    kill -0 "$KESTRIO_PID" 2>/dev/null || break
    sleep 0.05
done
check_eq "the program ends without its display" "no" \
    "$(kill -0 "$KESTRIO_PID" 2>/dev/null && echo yes || echo no)"
check_eq "the template was saved" "1:0:typed before the end" \
    "$(grep -E '^1:0:' "$dir/Kestrio.dat")"
check_eq "the save found nothing to report" "" "$(grep '^kestrio: Can not' "$dir/kestrio.log")"
finish
