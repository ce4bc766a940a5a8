#!/usr/bin/env bash
# A private GNOME session for the tests, run inside a test bed root as its ordinary user:
# a system bus and a session bus of its own (dbus-daemon), gnome-shell --headless with a
# 1024x768 virtual monitor and XWayland, and the portal's activation environment. Source
# it; gs_start opens the session. Whatever it started is stopped on exit.
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/xsession.sh"

# Everything the session started goes, with what the bus started for it (the portal, its
# backends, dconf): asked first, then killed after a grace period.
gs_cleanup() {
    local family pid alive i
    family=$(xs_descendants $$)
    kill $family 2>/dev/null
    for ((i = 0; i < 100; i++)); do
        alive=0
        for pid in $family; do
            kill -0 "$pid" 2>/dev/null && alive=1
        done
        ((alive)) || break
        sleep 0.05
    done
    kill -9 $family 2>/dev/null
    XS_PIDS=()
    [ -n "${XS_KEEP_DIR:-}" ] || rm -rf "$XS_DIR"
}
trap gs_cleanup EXIT

GS_RUN=${XDG_RUNTIME_DIR:?the session needs XDG_RUNTIME_DIR}
GS_WAYLAND=wayland-kestrio

# Calls a D-Bus method on the session bus: gs_call DEST PATH INTERFACE.METHOD ARGS...
gs_call() { gdbus call --session -d "$1" -o "$2" -m "$3" "${@:4}"; }

# Runs JavaScript in gnome-shell (unsafe mode); prints the result's text.
gs_eval() {
    gs_call org.gnome.Shell /org/gnome/Shell org.gnome.Shell.Eval "$1" |
        sed -n "s/^(true, '\(.*\)')$/\1/p"
}

gs_start() {
    export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
    # A system bus of the session's own: gnome-shell and its services want one, and the
    # root has none (no system services run there).
    xs_spawn system-bus dbus-daemon --session --nofork --nopidfile \
        --address="unix:path=$GS_RUN/system-bus"
    xs_spawn bus dbus-daemon --session --nofork --nopidfile --address="unix:path=$GS_RUN/bus"
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$GS_RUN/system-bus"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$GS_RUN/bus"
    xs_wait_for 10 test -S "$GS_RUN/bus" -a -S "$GS_RUN/system-bus" ||
        { echo "the buses did not start" >&2; return 1; }
    # The welcome dialog would take the keys.
    gsettings set org.gnome.shell welcome-dialog-last-shown-version '999'
    # The pointer is brought to its place from the top left corner, which must not open
    # the overview.
    gsettings set org.gnome.desktop.interface enable-hot-corners false
    # The test's own settings, before the shell reads them (GS_BEFORE names a function).
    [ -z "${GS_BEFORE:-}" ] || "$GS_BEFORE" || return 1
    local args=()
    # GNOME 48 runs as an X11 or a Wayland compositor; later ones only the latter.
    gnome-shell --help 2>&1 | grep -q -- '--wayland ' && args+=(--wayland)
    # --unsafe-mode lets the test ask the shell for screenshots and the focused window.
    xs_spawn shell gnome-shell --headless --unsafe-mode --virtual-monitor 1024x768 \
        --wayland-display "$GS_WAYLAND" ${args[@]+"${args[@]}"}
    xs_wait_for 60 test -S "$GS_RUN/$GS_WAYLAND" ||
        { echo "gnome-shell did not start" >&2; tail -n 30 "$XS_DIR/shell.log" >&2; return 1; }
    export WAYLAND_DISPLAY=$GS_WAYLAND
    # mutter names its X display in its log (GNOME 50 runs a second one for its own services).
    xs_wait_for 30 grep -q "Using public X11 display" "$XS_DIR/shell.log" ||
        { echo "no XWayland display" >&2; tail -n 30 "$XS_DIR/shell.log" >&2; return 1; }
    DISPLAY=$(grep -o "Using public X11 display [^,]*" "$XS_DIR/shell.log" | head -n1 | awk '{ print $NF }')
    export DISPLAY
    # XWayland lets in the clients that have mutter's key.
    xs_wait_for 30 sh -c "ls '$GS_RUN'/.mutter-Xwaylandauth.*" ||
        { echo "no XWayland key" >&2; return 1; }
    XAUTHORITY=$(ls "$GS_RUN"/.mutter-Xwaylandauth.* | head -n1)
    export XAUTHORITY
    xs_wait_for 30 xdpyinfo || { echo "XWayland does not answer on $DISPLAY" >&2; return 1; }
    # The portal and its backend are started by the bus: they need to know the desktop.
    dbus-update-activation-environment XDG_CURRENT_DESKTOP WAYLAND_DISPLAY DISPLAY \
        XAUTHORITY XDG_SESSION_TYPE
    xs_wait_for 30 sh -c "gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell \
        -m org.gnome.Shell.Eval 1 | grep -q true" ||
        { echo "the shell does not answer" >&2; return 1; }
}

# The shell starts in the overview, which takes the keys: it goes, and the desktop shows.
# Asked again until it has gone; a shell still starting up opens it once its start-up
# animation ends, after a first hide.
gs_overview_gone() {
    [ "$(gs_eval 'Main.layoutManager._startingUp')" = false ] &&
        [ "$(gs_eval 'Main.overview.hide(); Main.overview.visible || Main.overview.animationInProgress')" = false ]
}
gs_leave_overview() { xs_wait_for 60 gs_overview_gone; }

# The title of the window with the keyboard focus (native or X11), or "none".
gs_focused() {
    gs_eval 'global.display.focus_window ? global.display.focus_window.get_title() : "none"' |
        sed 's/^"//; s/"$//'
}

# How many accelerators the shell holds for others (the portal's shortcuts among them).
gs_grabbed() { gs_eval 'Main.shellDBusService._grabbedAccelerators.size'; }
