#!/usr/bin/env bash
# A data file linked into another folder (dotfiles set-ups) is saved through the link: the
# target gets the edit and the link stays a link. Temporaries that a killed save left
# beside the target are removed at start, unless their process still runs.
source "$(dirname "$0")/lib.sh"
xs_start --tray || exit 1
set +e

dir=$(new_folder app)
dotfiles=$(new_folder dotfiles)
write_plain_data_file "$dotfiles/kestrio.dat"
echo '2:0:kept' >>"$dotfiles/kestrio.dat"
ln -s ../dotfiles/kestrio.dat "$dir/Kestrio.dat"
true &
dead=$!
wait "$dead"
sleep 600 &
live=$!
XS_PIDS+=("$live")
echo leftover >"$dotfiles/kestrio.dat.tmp.$dead.0"
echo saving >"$dotfiles/kestrio.dat.tmp.$live.0"

start_other
clip_set seed
start_kestrio "$dir" || finish
check_eq "a dead save's temporary is removed at start" "no" \
    "$([ -e "$dotfiles/kestrio.dat.tmp.$dead.0" ] && echo yes || echo no)"
check_eq "a live process's temporary is kept" "saving" "$(cat "$dotfiles/kestrio.dat.tmp.$live.0")"

focus_other
check_soon "out of the focus mode" main_is_translucent
type_into_main 'linked'
stop_kestrio
check_eq "the program ends on SIGTERM" 0 "$STOP_STATUS"

check_eq "the data file is still the link" "../dotfiles/kestrio.dat" "$(readlink "$dir/Kestrio.dat")"
check_eq "the target got the edit and kept the rest" "1:0:linked 2:0:kept" \
    "$(grep -E '^[0-9]+:[0-9]+:' "$dotfiles/kestrio.dat" | tr '\n' ' ' | sed 's/ $//')"
check_eq "nothing new beside the target" "kestrio.dat kestrio.dat.tmp.$live.0" \
    "$(ls "$dotfiles" | tr '\n' ' ' | sed 's/ $//')"
finish
