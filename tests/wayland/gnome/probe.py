#!/usr/bin/env python3
# A native Wayland window for the GNOME session test (GTK 3 on its Wayland backend): filled
# with one colour, it says on standard output when it gets and loses the keyboard focus, the
# keys and clicks it gets, and what it pastes (as hexadecimal bytes, exactly as offered);
# lines on standard input make it copy ("copy HEX") or paste ("paste").
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

UTF8_TEXT = Gdk.Atom.intern("text/plain;charset=utf-8", False)
COLOUR = b"window { background: rgb(32, 96, 160); }"


def say(line):
    print(line, flush=True)


window = Gtk.Window(title="kestrio-probe")
window.set_default_size(1024, 768)
area = Gtk.DrawingArea()
area.set_can_focus(True)
window.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.KEY_PRESS_MASK |
                  Gdk.EventMask.POINTER_MOTION_MASK | Gdk.EventMask.ENTER_NOTIFY_MASK |
                  Gdk.EventMask.LEAVE_NOTIFY_MASK)
window.add(area)
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)


def pasted(_, data):
    raw = data.get_data() if data and data.get_length() >= 0 else None
    say("paste " + (raw.hex() if raw is not None else "none"))


def command(source, condition):
    if condition & GLib.IO_HUP:
        Gtk.main_quit()
        return False
    line = sys.stdin.readline().strip()
    if line == "paste":
        clipboard.request_contents(UTF8_TEXT, pasted)
    elif line.startswith("copy "):
        clipboard.set_text(bytes.fromhex(line[5:]).decode(), -1)
        say("copied")
    return True


style = Gtk.CssProvider()
style.load_from_data(COLOUR)
Gtk.StyleContext.add_provider_for_screen(
    Gdk.Screen.get_default(), style, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
window.connect("focus-in-event", lambda *_: say("focus in"))
window.connect("focus-out-event", lambda *_: say("focus out"))
window.connect("key-press-event", lambda _, e: say(f"key {e.hardware_keycode - 8}"))
window.connect("button-press-event", lambda _, e: say(f"button {e.button}"))
# Where the pointer is, in the window's own coordinates (its top left is not the screen's).
window.connect("motion-notify-event", lambda _, e: say(f"motion {int(e.x)} {int(e.y)}"))
window.connect("enter-notify-event", lambda *_: say("pointer in"))
window.connect("leave-notify-event", lambda *_: say("pointer out"))
window.connect("destroy", Gtk.main_quit)
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, command)
window.maximize()
window.show_all()
say("shown")
Gtk.main()
