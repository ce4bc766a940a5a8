#!/usr/bin/env bash
# A private Wayland session for the tests: a headless sway with XWayland, run as an
# ordinary user (sway refuses root) in a runtime folder of its own, with a session bus.
# Source it; ws_start opens the session, ws_as runs a command in it as that user. Whatever
# it started is stopped on exit.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xsession.sh"

WS_USER_ID=${WS_USER_ID:-65534}
WS_GROUP_ID=${WS_GROUP_ID:-65534}

# Fills WS_CMD with the command prefix that runs a program as the session's user, in the
# session: "${WS_CMD[@]}" prog args (it can be exec'd, the program keeping the pid).
ws_command() {
    # Only what the session has so far: sway takes an empty SWAYSOCK for its socket's name.
    local vars=(PATH=/usr/local/bin:/usr/bin:/bin HOME="$WS_HOME" LANG=C.UTF-8
        XDG_RUNTIME_DIR="$WS_RUNTIME" XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway)
    [ -n "$WS_WAYLAND" ] && vars+=(WAYLAND_DISPLAY="$WS_WAYLAND")
    [ -n "$WS_SWAYSOCK" ] && vars+=(SWAYSOCK="$WS_SWAYSOCK")
    [ -n "$WS_X_DISPLAY" ] && vars+=(DISPLAY="$WS_X_DISPLAY")
    [ -n "$WS_BUS" ] && vars+=(DBUS_SESSION_BUS_ADDRESS="$WS_BUS")
    WS_CMD=(setpriv --reuid="$WS_USER_ID" --regid="$WS_GROUP_ID" --clear-groups
        env -i "${vars[@]}" ${WS_EXTRA_ENV[@]+"${WS_EXTRA_ENV[@]}"})
}

# Runs a command as the session's user, in the session.
ws_as() {
    ws_command
    "${WS_CMD[@]}" "$@"
}

ws_msg() { ws_as swaymsg "$@"; }

# What every compositor's session starts with: the user's home and runtime folders, X's
# socket folder and a private session bus. Sets WS_RUNTIME and WS_BUS.
ws_prepare() {
    chmod 755 "$XS_DIR"
    WS_HOME="$XS_DIR/home"
    WS_RUNTIME="$XS_DIR/run"
    mkdir -p "$WS_HOME" "$WS_RUNTIME"
    chown "$WS_USER_ID:$WS_GROUP_ID" "$WS_HOME" "$WS_RUNTIME"
    chmod 700 "$WS_RUNTIME"
    # XWayland's sockets; made by the first X server, as it would make them itself.
    if [ ! -d /tmp/.X11-unix ] && [ "$(id -u)" -eq 0 ]; then
        mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
    fi
    WS_WAYLAND="" WS_SWAYSOCK="" WS_X_DISPLAY="" WS_BUS=""
    xs_spawn dbus ws_as dbus-daemon --session --nofork --nopidfile \
        --address="unix:path=$WS_RUNTIME/bus"
    WS_BUS="unix:path=$WS_RUNTIME/bus"
    xs_wait_for 10 test -S "$WS_RUNTIME/bus" || { echo "the session bus did not start" >&2; return 1; }
}

# Once XWayland answers on WS_X_DISPLAY: the test's own X tools (xdotool, xprop, xclip) run
# as root and reach it.
ws_reach_x() {
    xs_wait_for 15 ws_as xdpyinfo || { echo "XWayland did not start" >&2; return 1; }
    ws_as xhost +si:localuser:root >/dev/null
    export DISPLAY=$WS_X_DISPLAY
    ws_command
}

# Starts sway on a 1024x768 headless output; extra lines for its configuration may be
# given in WS_SWAY_CONFIG. Sets WS_RUNTIME, WS_WAYLAND, WS_SWAYSOCK, WS_X_DISPLAY, WS_BUS.
ws_start() {
    ws_prepare || return 1
    cat >"$XS_DIR/sway.config" <<CONFIG
xwayland enable
output HEADLESS-1 resolution 1024x768 position 0 0
focus_follows_mouse no
default_border none
default_floating_border none
${WS_SWAY_CONFIG:-}
CONFIG
    chmod 644 "$XS_DIR/sway.config"
    WS_EXTRA_ENV=(WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman)
    xs_spawn sway ws_as sway -c "$XS_DIR/sway.config"
    WS_EXTRA_ENV=()
    xs_wait_for 15 sh -c "ls '$WS_RUNTIME'/wayland-* '$WS_RUNTIME'/sway-ipc.*.sock" ||
        { echo "sway did not start" >&2; cat "$XS_DIR/sway.log" >&2; return 1; }
    WS_WAYLAND=$(basename "$(ls "$WS_RUNTIME"/wayland-* | grep -v lock | head -n1)")
    WS_SWAYSOCK=$(ls "$WS_RUNTIME"/sway-ipc.*.sock | head -n1)
    # XWayland starts with its first client; sway knows its display from the start.
    ws_msg exec "echo \$DISPLAY > $WS_RUNTIME/x-display" >/dev/null
    xs_wait_for 10 test -s "$WS_RUNTIME/x-display" || { echo "no XWayland display" >&2; return 1; }
    WS_X_DISPLAY=$(cat "$WS_RUNTIME/x-display")
    ws_reach_x
}

# A folder $1 of the session's user for Kestrio, its data file with the window at 300,200
# (400x80), the default hot keys and a template in the red and green groups. Prints its path.
ws_kestrio_folder() {
    local dir
    dir=$(new_folder "$1")
    cat >"$dir/Kestrio.dat" <<'DATA'
left:300, top:200, right:700, bottom:280
hotKey:A26, A28, A25, A27, B4D, B46
textNum:32, 3, 3, 3
1:0:red zero
2:0:green zero
DATA
    chown -R "$WS_USER_ID:$WS_GROUP_ID" "$dir"
    echo "$dir"
}

# The session's user may not reach the build tree (a checkout in root's home): the programs
# it runs are copied into the session's folder. Prints the copy's path.
ws_stage() {
    mkdir -p "$XS_DIR/bin"
    chmod 755 "$XS_DIR/bin"
    cp "$1" "$XS_DIR/bin/" && chmod 755 "$XS_DIR/bin/$(basename "$1")"
    echo "$XS_DIR/bin/$(basename "$1")"
}

# A program of the session's user fed from a pipe: ws_fed NAME prog args. Lines go in with
# ws_feed NAME LINE; what it prints is in $XS_DIR/NAME.out. Sets XS_LAST to its pid.
ws_fed() {
    local name=$1
    shift
    mkfifo -m 666 "$XS_DIR/$name.in"
    # Held open for writing, so the program never reads an end of input.
    eval "exec {WS_FD_$name}<>\"$XS_DIR/$name.in\""
    ws_command
    "${WS_CMD[@]}" "$@" <"$XS_DIR/$name.in" >"$XS_DIR/$name.out" 2>>"$XS_DIR/$name.log" &
    XS_LAST=$!
    XS_PIDS+=("$XS_LAST")
}
ws_feed() { echo "$2" >"$XS_DIR/$1.in"; }

# The virtual keyboard and pointer (kestrio_wl_input; on KWin its fake input device): ws_input
# LINE waits for its "ok".
ws_input() {
    local before
    before=$(grep -c '^ok' "$XS_DIR/input.out")
    ws_feed input "$1"
    xs_wait_for 5 sh -c "[ \$(grep -c '^ok' '$XS_DIR/input.out') -gt $before ]"
}

# What the clipboard holds, as a native program pastes it; it holds $1.
wl_paste() { ws_as timeout 5 wl-paste --no-newline 2>/dev/null; }
wl_paste_is() { [ "$(wl_paste)" == "$1" ]; }
# A hot key typed through the compositor (ws_input's chord $1) puts $2 on the clipboard.
ws_step() {
    local keys=$1 want=$2
    ws_input "chord $keys"
    if xs_wait_for 5 wl_paste_is "$want"; then
        echo "ok: $keys puts \"$want\" on the clipboard"
    else
        fail "$keys: wanted \"$want\", wl-paste reads \"$(wl_paste)\""
    fi
}

# A screenshot of the output (grim), and the colour of its pixel $1,$2 as "R G B".
ws_shot() { ws_as grim -t ppm "$WS_HOME/shot.ppm" && cp "$WS_HOME/shot.ppm" "$XS_DIR/shot.ppm"; }
ws_pixel() {
    local header
    header=$(head -3 "$XS_DIR/shot.ppm" | wc -c)
    od -An -tu1 -j $((header + ($2 * 1024 + $1) * 3)) -N3 "$XS_DIR/shot.ppm" | xargs
}

# The X window id (decimal) of the window sway has focused, if it is an X window.
ws_focused_x_window() { ws_msg -t get_tree | jq -r '.. | objects | select(.focused == true) | .window // empty'; }

# The focused window's app_id (native) or X11 class, as sway sees it.
ws_focused() {
    ws_msg -t get_tree | jq -r '.. | objects | select(.focused == true) |
        (.app_id // .window_properties.class // .name // "")'
}
