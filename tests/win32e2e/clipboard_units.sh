#!/usr/bin/env bash
# Kestrio.exe under Wine gives back the 16-bit text a Windows program copied, unit for unit:
# unpaired surrogates included, and up to the NUL where a Windows text ends. Each case is put
# on the clipboard as CF_UNICODETEXT by the probe, filed, and stepped back to with the
# history hot keys while notepad has the focus. A template holding a NUL (kept in the data
# file as \0) is put on the clipboard up to it, with a message box that says so.
source "$(dirname "$0")/winlib.sh"
PROBE=${KESTRIO_WINPROBE:?KESTRIO_WINPROBE names the test probe}
xs_start --tray || exit 1
new_prefix
set +e

# UTF-16 units copied (hex, four digits each) | the units filed and given back, when they
# differ
CASES=(
    '0061D8000062|'          # a, a lone high surrogate, b
    '0061DC000062|'          # a, a lone low surrogate, b
    'DC80DCFF0078|'          # low surrogates in the range that stands for bytes on Linux
    '0078DBFF|'              # a high surrogate last
    'D83DDE000021|'          # a pair: U+1F600, and !
    '00410000004200000043|0041' # NUL inside: a Windows text ends at its first NUL
)

dir=$(new_folder app)
write_plain_data_file "$dir/Kestrio.dat"
printf '%s\n' '1:0:red\0zero' >>"$dir/Kestrio.dat"
probe() { "$WINE" "$PROBE" "$@" 2>/dev/null; }
shown_is() { [ "$(probe text-units Kestrio 1000)" == "$1" ]; }
clipboard_is() { [ "$(probe clipboard-units)" == "$1" ]; }

start_notepad || finish
start_kestrio_wine "$dir" || finish

wants=()
for case in "${CASES[@]}"; do
    copied=${case%%|*}
    given=${case#*|}
    wants+=("${given:-$copied}")
    clip_soon_that probe set-clipboard-units "$copied"
    check_soon "$copied is filed and shown as ${given:-$copied}" shown_is "${given:-$copied}"
done

focus_notepad
step() {
    local keys=$1 k=$2
    xdotool key "$keys"
    if clip_soon_that clipboard_is "${wants[k]}"; then
        echo "ok: $keys gives ${wants[k]} back"
    else
        fail "$keys: wanted ${wants[k]}, the clipboard holds $(probe clipboard-units)"
    fi
}
n=${#wants[@]}
for ((k = n - 2; k >= 0; k--)); do
    step ctrl+Up "$k"
done
for ((k = 1; k < n; k++)); do
    step ctrl+Down "$k"
done

message=""
took_message() { message=$(probe take-message Kestrio) && [ -n "$message" ]; }
xdotool key ctrl+Right
check_soon "stepping to a template holding a NUL shows a message box" took_message
check_eq "the message box says the text was cut at the NUL" yes "$(grep -q 'NUL' <<<"$message" && echo yes || echo no)"
check_soon "the clipboard holds the template up to its NUL" clipboard_is 007200650064

close_kestrio
finish
