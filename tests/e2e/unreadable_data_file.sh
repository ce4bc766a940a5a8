#!/usr/bin/env bash
# A data file the user cannot read holds templates the program never saw: it survives a
# run, byte for byte. Each save says it cannot write it, in a message box while the
# program runs and on standard error when it closes on SIGTERM (its box closes at once).
source "$(dirname "$0")/lib.sh"
xs_start || exit 1
set +e

dir=$(new_folder app)
printf 'left:0, top:0, right:400, bottom:80\n1:0:precious\n' >"$dir/Kestrio.dat"
chmod 000 "$dir/Kestrio.dat"
cp -p "$dir/Kestrio.dat" "$XS_DIR/original.dat"
if [ "$(id -u)" -eq 0 ]; then
    # The superuser reads a file of mode 000: the program runs as an ordinary user here.
    chmod 711 "$XS_DIR"
    chmod 777 "$dir"
    KESTRIO_AS=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$dir")
    # The build may lie where that user cannot reach it (under /root, say).
    cp "$KESTRIO" "$XS_DIR/kestrio"
    chmod 755 "$XS_DIR/kestrio"
    KESTRIO=$XS_DIR/kestrio
fi
if "${KESTRIO_AS[@]}" cat "$dir/Kestrio.dat" >/dev/null 2>&1; then
    fail "the data file can be read by the program's user; the test would prove nothing"
    finish
fi
"${KESTRIO_AS[@]}" test -x "$KESTRIO" || { fail "the program's user cannot run $KESTRIO"; finish; }

start_other
clip_set seed
start_kestrio "$dir" || finish

# Losing the focus with a group current saves: refused, with the message.
focus_other
check_soon "a save shows a message box" \
    sh -c "xdotool search --all --onlyvisible --pid $KESTRIO_PID --classname kestrio-message"
box=$(xdotool search --all --onlyvisible --pid "$KESTRIO_PID" --classname kestrio-message | head -n1)
check_eq "the message" 'Can not open file <Kestrio.dat>' \
    "$(xprop -id "$box" _KESTRIO_TEXT | sed 's/^[^"]*"//; s/"$//')"

stop_kestrio
check_eq "the program ends on SIGTERM" 0 "$STOP_STATUS"
check_eq "the save at exit is reported on standard error" "kestrio: Can not open file <Kestrio.dat>" \
    "$(grep -m1 '^kestrio: ' "$dir/kestrio.log")"
check_eq "the data file is still a file of mode 000" "regular file 0" \
    "$(stat -c '%F %a' "$dir/Kestrio.dat")"
cmp -s "$XS_DIR/original.dat" "$dir/Kestrio.dat" && echo "ok: the data file's bytes are unchanged" ||
    fail "the data file was changed"
check_eq "no temporary left" "Kestrio.dat kestrio.log" "$(ls "$dir" | tr '\n' ' ' | sed 's/ $//')"
finish
