#!/usr/bin/env bash
# Kestrio under sway gives back the bytes copied with wl-copy: bytes that are not UTF-8, NUL
# characters and COMPOUND_TEXT, each filed as an entry of its own and stepped back to with the
# history hot keys (pressed through the compositor while a native program has the focus),
# then read with wl-paste and compared byte for byte.
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
source "$here/sway_session.sh"
ws_start || exit 1
set +e

: "${KESTRIO_WL_PROBE:?}" "${KESTRIO_WL_INPUT:?}"
KESTRIO=$(ws_stage "$KESTRIO")
KESTRIO_WL_PROBE=$(ws_stage "$KESTRIO_WL_PROBE")
KESTRIO_WL_INPUT=$(ws_stage "$KESTRIO_WL_INPUT")
focused_is() { [ "$(ws_focused)" = "$1" ]; }

# type | the bytes copied (printf escapes) | the bytes given back, when they differ
CASES=(
    'text/plain;charset=utf-8|caf\351|'
    'text/plain;charset=utf-8|caf\350|'
    'text/plain;charset=utf-8|A\200B|\303|\300\257|\355\240\200|\376\377|end|'
    'text/plain;charset=utf-8|before NUL\000after first NUL\000after second NUL|'
    'text/plain;charset=utf-8|\000starts with NUL|'
    'COMPOUND_TEXT|Gr\374\337e \033-L\277\340\330\322\325\342\033-A end|Gr\303\274\303\237e \320\237\321\200\320\270\320\262\320\265\321\202 end'
)

ws_fed probe "$KESTRIO_WL_PROBE" 0xFF2060A0
ws_fed input "$KESTRIO_WL_INPUT"
xs_wait_for 10 grep -q ready "$XS_DIR/input.out" || { fail "no virtual keyboard"; finish; }
dir=$(ws_kestrio_folder app)
(cd "$dir" && exec "${WS_CMD[@]}" "$KESTRIO" 2>>"$dir/kestrio.log") &
KESTRIO_PID=$!
XS_PIDS+=("$KESTRIO_PID")
check_soon "the main window is there" sh -c "xdotool search --all --pid $KESTRIO_PID --classname kestrio-main"
KESTRIO_MAIN=$(xdotool search --all --pid "$KESTRIO_PID" --classname kestrio-main | head -n1)
# The native program takes the focus back from the new window, which goes over to its picture.
focus_native() {
    focused_is kestrio-probe && ! is_mapped "$KESTRIO_MAIN" && return 0
    ws_msg '[app_id=kestrio-probe] focus' >/dev/null
    sleep 0.2
    return 1
}
check_soon "the native program has the focus" focus_native

want_dir="$XS_DIR/bytes"
mkdir -p "$want_dir"
chmod 755 "$want_dir"
n=0
for case in "${CASES[@]}"; do
    n=$((n + 1))
    type=$(byte_case_files "$want_dir" "$case" "$n")
    ws_as wl-copy --type "$type" <"$want_dir/$n.copied"
    check_soon "case $n ($type) is filed as entry $n" balloon_names "$(printf '%02d' "$n") \["
done

holds() { ws_as timeout 5 wl-paste --no-newline --type 'text/plain;charset=utf-8' 2>/dev/null | cmp -s - "$1"; }
step() {
    local keys=$1 k=$2
    ws_input "chord $keys"
    if xs_wait_for 5 holds "$want_dir/$k.want"; then
        echo "ok: $keys gives case $k back byte for byte"
    else
        fail "$keys: case $k wanted $(od -An -c "$want_dir/$k.want" | tr -s ' '), wl-paste reads $(ws_as timeout 5 wl-paste --no-newline | od -An -c | tr -s ' ')"
    fi
}
for ((k = n - 1; k >= 1; k--)); do
    step Control_L+Up "$k"
done
for ((k = 2; k <= n; k++)); do
    step Control_L+Down "$k"
done
# Served to one program after another, the same bytes each time.
for again in 1 2 3; do
    check_soon "wl-paste $again of the newest entry" holds "$want_dir/$n.want"
done
finish
