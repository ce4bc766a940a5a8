#!/usr/bin/env bash
# Run as the ordinary user `tester` inside a root file system where the package is installed:
# the installed kestrio as a user meets it. The command line without a display; the
# launcher's folder; the window; a copy filed and a hot key stepping back to it; SIGTERM
# saving the data file; the autostart entry's Exec line run as a session runs it.
#
#   session.sh VERSION     (the tree is at the path of this script; tests/e2e/lib.sh is used)
# KESTRIO_PREFIX and KESTRIO_AUTOSTART_DIR name another installation (/usr and
# /etc/xdg/autostart are the package's).
set -o pipefail
version=${1:?usage: session.sh VERSION}
prefix=${KESTRIO_PREFIX:-/usr}
export KESTRIO=$prefix/bin/kestrio
export PATH=$prefix/bin:$PATH
source "$(dirname "$0")/../e2e/lib.sh"
set +e

# ---- The command line, with no display at all ---------------------------------------------
unset DISPLAY WAYLAND_DISPLAY
out=$(kestrio --help 2>&1)
check_eq "--help succeeds" 0 "$?"
for part in --version "--hotkey NAME" "prior-idx next-idx prior-grp next-grp menu toggle-focus" \
    Kestrio.dat .config/kestrio; do
    grep -qF -- "$part" <<<"$out" || fail "--help does not tell of $part"
done
grep -qw make <<<"$out" && fail "--help speaks of make"
check_eq "--version names the package's version" "Kestrio $version" "$(kestrio --version 2>&1)"
err=$(kestrio --frobnicate 2>&1 >/dev/null)
check_eq "an unknown option ends with status 2" 2 "$?"
grep -q "unknown option '--frobnicate'" <<<"$err" || fail "the refusal does not name the option: $err"
check_eq "no option makes the configuration folder" no "$([ -e ~/.config/kestrio ] && echo yes || echo no)"
err=$(kestrio 2>&1)
check_eq "without a display the program ends with status 1" 1 "$?"
grep -qw make <<<"$err" && fail "the missing display's message speaks of make: $err"

# ---- The program in a session ---------------------------------------------------------------
xs_start --tray || { fail "the X session did not start"; finish; }
folder=$HOME/.config/kestrio
start_other
start_kestrio "$(new_folder app)" || finish
check_eq "the launcher made the folder, the user's alone" 700 "$(stat -c %a "$folder" 2>&1)"
check_eq "the program runs in it" "$folder" "$(readlink "/proc/$KESTRIO_PID/cwd")"
focus_other
check_soon "the window leaves the focus mode once another program has the focus" main_is_translucent

n=0
for text in "first copy" "second copy"; do
    n=$((n + 1))
    clip_set "$text"
    check_soon "\"$text\" is filed as entry $n" balloon_names "0$n \["
done
xdotool key ctrl+Up
check_soon "Ctrl+Up puts the entry before back on the clipboard" clip_is "first copy"

stop_kestrio
check_eq "SIGTERM ends the program normally" 0 "$STOP_STATUS"
check_eq "the data file is saved" yes "$([ -s "$folder/Kestrio.dat" ] && echo yes || echo no)"

# ---- The autostart entry, as an XDG session starts it: its Exec line, from the home folder ----
entry=${KESTRIO_AUTOSTART_DIR:-/etc/xdg/autostart}/org.kestrio.Kestrio.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
try_exec=$(sed -n 's/^TryExec=//p' "$entry")
check_eq "the autostart entry's TryExec is there" yes "$([ -x "$try_exec" ] && echo yes || echo no)"
rm -f "$folder/Kestrio.dat"
(cd "$HOME" && exec sh -c "exec $exec_line" 2>>"$XS_DIR/autostart.log") &
KESTRIO_PID=$!
XS_PIDS+=("$KESTRIO_PID")
check_soon "the autostart entry shows the main window" \
    sh -c "xdotool search --all --pid $KESTRIO_PID --classname kestrio-main"
check_eq "the autostarted program runs in its folder" "$folder" "$(readlink "/proc/$KESTRIO_PID/cwd")"
stop_kestrio
check_eq "the autostarted program saves on SIGTERM" yes "$([ -s "$folder/Kestrio.dat" ] && echo yes || echo no)"
xs_stop
finish
