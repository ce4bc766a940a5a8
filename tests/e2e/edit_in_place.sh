#!/usr/bin/env bash
# Editing in the focused window changes only what the user typed: a text with bytes that
# are not UTF-8, or with line breaks of every kind, comes back on the clipboard byte for
# byte with the one letter added. A template is edited only as far as its line in the data
# file holds it: a paste that would not fit is refused, with the reason in the balloon.
source "$(dirname "$0")/lib.sh"
xs_start --tray || exit 1
set +e

dir=$(new_folder app)
write_plain_data_file "$dir/Kestrio.dat"
# The chord is the Windows key alone, which the test never presses: Ctrl+V's release must
# not count as the chord's and take the refusal's balloon down before it is seen.
sed -i 's/^ctrl:1, shift:0, alt:0, win:0$/ctrl:0, shift:0, alt:0, win:1/' "$dir/Kestrio.dat"
printf '1:0:%s\n' "$(head -c 8189 /dev/zero | tr '\0' a)" >>"$dir/Kestrio.dat"
start_other
start_kestrio "$dir" || finish
focus_other
check_soon "out of the focus mode" main_is_translucent

# The window comes forward with the focus in its edit control (Ctrl+Shift+F), or goes back.
toggle_focus() {
    local want=$1
    xdotool key ctrl+shift+f
    if [ "$want" = in ]; then
        check_soon "the window has the focus" sh -c "[ \"\$(xdotool getactivewindow)\" = $KESTRIO_MAIN ]"
        check_soon "the window is in the focus mode" opacity_is 255
    else
        check_soon "out of the focus mode" main_is_translucent
    fi
}
clip_bytes_are() {
    timeout 5 xclip -selection clipboard -o -t UTF8_STRING >"$XS_DIR/got" 2>/dev/null &&
        cmp -s "$1" "$XS_DIR/got"
}

serial=1
for copied in 'A\200B|\303|\300\257|\355\240\200|\376\377|end' 'a\r\nb\rc\nd'; do
    printf "$copied" >"$XS_DIR/copied"
    printf "x$copied" >"$XS_DIR/expected"
    xclip -selection clipboard -t UTF8_STRING -i "$XS_DIR/copied"
    check_soon "the copy of $copied is filed" balloon_names "$(printf '%02d' $serial) \["
    serial=$((serial + 1))
    toggle_focus in
    before=$(user_time)
    xdotool type --delay 30 x
    check_soon "the program has handled the typed key" keys_handled "$before"
    toggle_focus out
    check_soon "the clipboard holds $copied with one letter added" clip_bytes_are "$XS_DIR/expected"
done

# A red template two bytes short of its line's 8191: two letters typed at its end fit, and
# then 10,000 bytes pasted are refused, with the reason in the balloon.
fill=$(head -c 8189 /dev/zero | tr '\0' a)
head -c 10000 /dev/zero | tr '\0' p >"$XS_DIR/long"
xclip -selection clipboard -i "$XS_DIR/long"
check_soon "the long text is filed" balloon_names "$(printf '%02d' $serial) \["
toggle_focus in
xdotool keydown ctrl key Right
check_soon "the red group's first template is current" balloon_names R00
xdotool keyup ctrl
xdotool key ctrl+End
before=$(user_time)
xdotool type --delay 30 bc
check_soon "the program has handled the typed keys" keys_handled "$before"
xdotool key ctrl+v
check_soon "the paste is refused with the reason" \
    balloon_names "Not changed: a template holds at most 8191 bytes"
toggle_focus out
stop_kestrio
check_eq "the program ends on SIGTERM" 0 "$STOP_STATUS"
check_eq "the template holds the letters that fit" "1:0:${fill}bc" "$(tail -n1 "$dir/Kestrio.dat")"
finish
