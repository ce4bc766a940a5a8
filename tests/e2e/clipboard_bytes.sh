#!/usr/bin/env bash
# Any bytes copied as text come back exactly: each case is copied with xclip as its target,
# filed as an entry of its own (texts that differ only in bytes that are not UTF-8 too), and
# stepped back to with the history hot keys, when the clipboard holds its bytes again.
source "$(dirname "$0")/lib.sh"
xs_start --tray || exit 1
set +e

# target | the bytes copied (printf escapes) | the bytes given back, when they differ
CASES=(
    'UTF8_STRING|caf\351|'
    'UTF8_STRING|caf\350|'
    'UTF8_STRING|x\300\257y|'
    'UTF8_STRING|x\377\376y|'
    'UTF8_STRING|A\200B|\303|\300\257|\355\240\200|\376\377|end|'
    'UTF8_STRING|before NUL\000after first NUL\000after second NUL|'
    'UTF8_STRING|\000starts with NUL|'
    'UTF8_STRING|\327\251\327\234\327\225\327\235\r\n\360\237\230\200\n\331\205\330\261\r\360\237\221\215\n\r|'
    'text/plain;charset=utf-8|caf\303\251 \344\270\255\n|'
    'STRING|Gr\374\337e|Gr\303\274\303\237e'
    'COMPOUND_TEXT|Gr\374\337e \033-L\277\340\330\322\325\342\033-A end|Gr\303\274\303\237e \320\237\321\200\320\270\320\262\320\265\321\202 end'
)

dir=$(new_folder app)
write_plain_data_file "$dir/Kestrio.dat"
start_other
start_kestrio "$dir" || finish
focus_other
check_soon "the window leaves the focus mode once another program has the focus" main_is_translucent

want_dir="$XS_DIR/bytes"
mkdir -p "$want_dir"
n=0
for case in "${CASES[@]}"; do
    n=$((n + 1))
    target=$(byte_case_files "$want_dir" "$case" "$n")
    xclip -selection clipboard -t "$target" -i "$want_dir/$n.copied"
    check_soon "case $n ($target) is filed as entry $n" balloon_names "$(printf '%02d' "$n") \["
done

holds() { timeout 5 xclip -selection clipboard -o -t UTF8_STRING 2>/dev/null | cmp -s - "$1"; }
step() {
    local keys=$1 k=$2
    xdotool key "$keys"
    if xs_wait_for 5 holds "$want_dir/$k.want"; then
        echo "ok: $keys gives case $k back byte for byte"
    else
        fail "$keys: case $k wanted $(od -An -c "$want_dir/$k.want" | tr -s ' '), the clipboard holds $(timeout 5 xclip -selection clipboard -o -t UTF8_STRING | od -An -c | tr -s ' ')"
    fi
}

for ((k = n - 1; k >= 1; k--)); do
    step ctrl+Up "$k"
done
for ((k = 2; k <= n; k++)); do
    step ctrl+Down "$k"
done
# Served to one program after another, the same bytes each time.
for again in 1 2 3; do
    check_soon "paste $again of the newest entry" holds "$want_dir/$n.want"
done

stop_kestrio
finish
