#!/usr/bin/env bash
# What the end-to-end tests share: the private X session, the program under test started
# in a folder of its own, the clipboard as another program sees it, and checks.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xsession.sh"

KESTRIO=${KESTRIO:?KESTRIO names the program under test}
CHECKS_FAILED=0

fail() {
    echo "FAIL: $*" >&2
    CHECKS_FAILED=$((CHECKS_FAILED + 1))
}

check_eq() {
    local what=$1 want=$2 got=$3
    if [ "$want" == "$got" ]; then
        echo "ok: $what"
    else
        fail "$what: wanted [$(printf '%q' "$want")], got [$(printf '%q' "$got")]"
    fi
}

# Waits for a check to hold, then records it.
check_soon() {
    local what=$1
    shift
    if xs_wait_for 8 "$@"; then
        echo "ok: $what"
    else
        fail "$what"
    fi
}

finish() {
    if ((CHECKS_FAILED > 0)); then
        echo "$CHECKS_FAILED check(s) failed"
        for log in "$XS_DIR"/*/kestrio.log; do
            [ -f "$log" ] && { echo "--- $log"; tail -n 40 "$log"; }
        done
        exit 1
    fi
    echo "all checks passed"
}

# A working folder for one instance of the program.
new_folder() {
    local dir="$XS_DIR/$1"
    mkdir -p "$dir"
    echo "$dir"
}

# Starts the program in folder $1; sets KESTRIO_PID and KESTRIO_MAIN (its main window).
# The array KESTRIO_AS, when set, is the command that runs it (as another user, say).
start_kestrio() {
    local dir=$1
    (cd "$dir" && exec "${KESTRIO_AS[@]}" "$KESTRIO" 2>>"$dir/kestrio.log") &
    KESTRIO_PID=$!
    XS_PIDS+=("$KESTRIO_PID")
    KESTRIO_MAIN=""
    xs_wait_for 10 sh -c "xdotool search --all --pid $KESTRIO_PID --classname kestrio-main" ||
        { fail "the main window of $dir did not appear"; return 1; }
    KESTRIO_MAIN=$(xdotool search --all --pid "$KESTRIO_PID" --classname kestrio-main | head -n1)
    # Shown, and given the focus by the window manager as a new window is.
    xs_wait_for 10 is_mapped "$KESTRIO_MAIN" || { fail "the main window was not shown"; return 1; }
    xs_wait_for 3 sh -c "[ \"\$(xdotool getactivewindow)\" = $KESTRIO_MAIN ]" || true
}

# The main window's opacity property is there: it has been in the mode none.
main_is_translucent() { xprop -id "$KESTRIO_MAIN" _NET_WM_WINDOW_OPACITY | grep -q ' = '; }

# Sends SIGTERM and waits for the program to end; sets STOP_STATUS to its exit status.
stop_kestrio() {
    local pid=${1:-$KESTRIO_PID}
    kill -TERM "$pid"
    local deadline=$((SECONDS + 10))
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
        sleep 0.05
    done
    STOP_STATUS=0
    wait "$pid" || STOP_STATUS=$?
}

# Another program's window that can hold the focus; sets OTHER_WINDOW.
start_other() {
    local geometry=${1:-300x60+40+40}
    xmessage -geometry "$geometry" -name other -buttons okay:7 "another program" &
    OTHER_PID=$!
    XS_PIDS+=("$OTHER_PID")
    xs_wait_for 10 sh -c "xdotool search --classname other" || { fail "xmessage did not start"; return 1; }
    OTHER_WINDOW=$(xdotool search --classname other | head -n1)
}

focus_other() {
    xdotool windowactivate --sync "$OTHER_WINDOW" >/dev/null 2>&1 || true
    xs_wait_for 5 sh -c "[ \"\$(xdotool getactivewindow)\" = $OTHER_WINDOW ]"
}

# Kestrio started in a new folder "app" (set in `dir`) with the other program in front, out
# of the focus mode, and "one" and "two" copied and filed as entries 02 and 03, after the
# one its start filed.
start_with_two_entries() {
    dir=$(new_folder app)
    start_other
    clip_set seed
    start_kestrio "$dir" || finish
    focus_other
    xdotool mousemove 10 10
    check_soon "out of the focus mode" main_is_translucent
    local serial=2 text
    for text in one two; do
        clip_set "$text"
        check_soon "\"$text\" is filed as entry 0$serial" balloon_names "0$serial \\["
        serial=$((serial + 1))
    done
}

clip_get() { timeout 5 xclip -selection clipboard -o 2>/dev/null; }
clip_set() { printf '%s' "$1" | xclip -selection clipboard -i; }
clip_is() { [ "$(clip_get)" == "$1" ]; }

# The text of the balloon on show, if any.
balloon_text() {
    local w
    for w in $(xdotool search --onlyvisible --classname kestrio-balloon 2>/dev/null); do
        xprop -id "$w" WM_NAME | sed -n 's/^WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p'
    done
}

# The main window's opacity as a byte, or "none".
# The balloon's text begins with $1; no balloon is shown.
balloon_names() { balloon_text | grep -q "^$1"; }
no_balloon() { [ -z "$(xdotool search --onlyvisible --classname kestrio-balloon 2>/dev/null)" ]; }

# Writes a data file with the default hot keys and the window at the screen's bottom right
# to file $1.
write_plain_data_file() {
    cat >"$1" <<'DATA'
left:624, top:688, right:1024, bottom:768
iconNotif:1
alphaDefault:100, alphaMouse:30 alphaActive:200
ctrl:1, shift:0, alt:0, win:0
hotKey:A26, A28, A25, A27, B4D, B46
List:200, 100
textNum:32, 32, 32, 32
DATA
}

# The user brings the main window forward, steps to the red group's first template
# (Ctrl+Right) and types $1 into it; returns once the program has handled the keys.
type_into_main() {
    xdotool windowactivate --sync "$KESTRIO_MAIN" >/dev/null 2>&1
    check_soon "the window has the focus" sh -c "[ \"\$(xdotool getactivewindow)\" = $KESTRIO_MAIN ]"
    # Opaque: the program has taken the activation (the focus mode); a step sent before that
    # would race it.
    check_soon "the window is in the focus mode" opacity_is 255
    # The step's balloon names the red group's first template, and stays while the chord
    # (Ctrl) is held: the keys typed next go there.
    xdotool keydown ctrl key Right
    check_soon "the red group's first template is current" balloon_names R00
    xdotool keyup ctrl
    local before
    before=$(user_time)
    xdotool type --delay 30 "$1"
    check_soon "the program has handled the typed keys" keys_handled "$before"
}

main_opacity() {
    local value
    value=$(xprop -id "$KESTRIO_MAIN" _NET_WM_WINDOW_OPACITY | sed -n 's/.* = //p')
    if [ -z "$value" ]; then
        echo none
    else
        echo $((value / 16843009))
    fi
}

is_mapped() { xwininfo -id "$1" | grep -q "Map State: IsViewable"; }

# The open popup menu, as an X window id: Qt's popup menu is a top-level window of the
# application's own class, mapped while open.
popup_menu() {
    local w
    for w in $(xwininfo -root -children | awk '/\("kestrio" "kestrio"\)/ { print $1 }'); do
        is_mapped "$w" && { echo "$w"; return 0; }
    done
    return 1
}
no_popup_menu() { ! popup_menu >/dev/null; }

opacity_is() { [ "$(main_opacity)" = "$1" ]; }
opacity_is_not() { [ "$(main_opacity)" != "$1" ]; }

# The program's visible windows; with window_opened_since (given an earlier list), a way to
# see a popup menu open, which has no class of its own.
visible_windows() { xdotool search --onlyvisible --pid "$KESTRIO_PID" 2>/dev/null | sort; }
window_opened_since() { [ -n "$(comm -13 <(echo "$1") <(visible_windows))" ]; }

# The screen point in the middle of the other program's button (xmessage's last child).
other_button_point() {
    xwininfo -tree -id "$OTHER_WINDOW" |
        awk '$NF ~ /^\+[0-9]+\+[0-9]+$/ && $(NF-1) ~ /^[0-9]+x[0-9]+\+/ { size = $(NF-1); at = $NF }
             END { split(size, s, /[x+]/); split(at, a, /\+/); print a[2] + int(s[1] / 2), a[3] + int(s[2] / 2) }'
}

# The time stamp of the last key the main window handled: Qt puts it on the window.
user_time() { xprop -id "$KESTRIO_MAIN" _NET_WM_USER_TIME | sed -n 's/.* = //p'; }
# True once the stamp differs from $1 (taken before keys were sent) and then stays put for a
# second: the program has handled every key sent to it.
keys_handled() {
    local last now
    last=$(user_time)
    [ "$last" != "$1" ] || return 1
    for _ in 1 2 3 4 5; do
        sleep 0.2
        now=$(user_time)
        [ "$now" = "$last" ] || return 1
    done
}

# For a byte case "target|copied|given" (printf escapes; split at the first and the last bar,
# as the bytes may hold bars of their own), writes $1/$3.copied and $1/$3.want (the bytes
# given back: `given`, or the copied ones when it is empty) and prints the target.
byte_case_files() {
    local dir=$1 case=$2 n=$3
    local target=${case%%|*} rest=${case#*|}
    local copied=${rest%|*} given=${rest##*|}
    printf "$copied" >"$dir/$n.copied"
    printf "${given:-$copied}" >"$dir/$n.want"
    chmod 644 "$dir/$n.copied" "$dir/$n.want"
    printf '%s' "$target"
}
