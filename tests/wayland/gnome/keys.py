#!/usr/bin/env python3
# Real key presses and pointer input through mutter's RemoteDesktop (all calls from one D-Bus
# connection, the session open for the whole test). One command a line on standard input,
# answered "ok" once sent:
#   down KEY | up KEY | tap KEY | chord KEY+KEY+...   (KEY: a name of KEYS below)
#   quick MOD KEY MS   MOD down, KEY down and up, MOD up MS milliseconds later
#   move X Y           the pointer to X,Y (to the top left corner first, then by X,Y)
#   click BUTTON       BUTTON (left, right) pressed and released
import sys
import time

from gi.repository import Gio, GLib

# evdev key codes
KEYS = {
    "ctrl": 29, "shift": 42, "alt": 56, "super": 125, "escape": 1, "return": 28,
    "up": 103, "down": 108, "left": 105, "right": 106, "a": 30, "c": 46, "f": 33,
    "k": 37, "m": 50, "v": 47,
}
BUTTONS = {"left": 0x110, "right": 0x111}

bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(path, interface, method, args=None, reply=None):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 10000, None)


session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
               "CreateSession", None, "(o)")[0]
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
call(session, SESSION, "Start")


def key(name, down):
    call(session, SESSION, "NotifyKeyboardKeycode", GLib.Variant("(ub)", (KEYS[name], down)))


def run(words):
    verb = words[0]
    if verb == "down":
        key(words[1], True)
    elif verb == "up":
        key(words[1], False)
    elif verb == "tap":
        key(words[1], True)
        key(words[1], False)
    elif verb == "chord":
        names = words[1].split("+")
        for name in names:
            key(name, True)
        for name in reversed(names):
            key(name, False)
    elif verb == "quick":
        key(words[1], True)
        key(words[2], True)
        key(words[2], False)
        time.sleep(int(words[3]) / 1000)
        key(words[1], False)
    elif verb == "move":
        call(session, SESSION, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (-5000, -5000)))
        call(session, SESSION, "NotifyPointerMotionRelative",
             GLib.Variant("(dd)", (float(words[1]), float(words[2]))))
    elif verb == "click":
        for state in (True, False):
            call(session, SESSION, "NotifyPointerButton",
                 GLib.Variant("(ib)", (BUTTONS[words[1]], state)))
    else:
        raise ValueError(verb)


# The first key of a new session is lost: a harmless one goes first.
run(["tap", "shift"])
print("ready", flush=True)
for line in sys.stdin:
    if line.strip():
        run(line.split())
        print("ok", flush=True)
