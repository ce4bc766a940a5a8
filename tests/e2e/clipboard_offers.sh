#!/usr/bin/env bash
# What file managers and password managers offer: files copied in Nautilus or Dolphin are
# shown as a file list and never filed, though text is offered beside them; a text a
# password manager marks secret is neither filed nor shown.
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

# Runs the test owner with an offer until the next copy takes the clipboard from it.
offer() {
    "$OWNER" "$@" >/dev/null &
    XS_PIDS+=("$!")
}

clip_set first
check_soon "a text is filed as entry 01" balloon_names "01 \\["
xs_wait_for 5 no_balloon

uris=$'file:///home/user/a%20report.odt\r\nfile:///home/user/photo.png\r\n'
names=$'/home/user/a report.odt\n/home/user/photo.png'
offer x-special/gnome-copied-files=$'copy\nfile:///home/user/a%20report.odt\nfile:///home/user/photo.png' \
    text/uri-list="$uris" UTF8_STRING="$names"
check_soon "Nautilus' offer is shown as a file list" balloon_names "CLIPBOARD is FILE"
xs_wait_for 5 no_balloon
offer text/uri-list="$uris" UTF8_STRING="$names" text/plain="$names"
check_soon "Dolphin's offer is shown as a file list" balloon_names "CLIPBOARD is FILE"
xs_wait_for 5 no_balloon

offer UTF8_STRING=hunter2 text/plain=hunter2 x-kde-passwordManagerHint=secret
sleep 1
check_eq "a secret shows no balloon" "" "$(balloon_text)"

clip_set second
check_soon "the next text is entry 02: neither file lists nor the secret were filed" \
    balloon_names "02 \\["
# Older entries, by the history hot key: "first", then the first entry of all.
xdotool key ctrl+Up
check_soon "the entry before the newest is the first text" clip_is first
xdotool key ctrl+Up
start_up_entry() { clip_get | grep -q '^Kestrio-'; }
check_soon "and before it the start-up entry" start_up_entry

stop_kestrio
check_eq "the program ends on SIGTERM" 0 "$STOP_STATUS"
finish
