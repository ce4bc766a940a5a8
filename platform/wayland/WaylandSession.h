// What the program adds in a Wayland session. Its windows stay on XWayland; a connection
// of its own to the compositor gives what XWayland cannot see while a native program has
// the focus. Found out at start, each part where the compositor offers it:
// - the clipboard through data-control (wlroots compositors, KDE Plasma); elsewhere the
//   X selection, which GNOME keeps in step with the Wayland clipboard;
// - hot keys through the desktop (sway's IPC bindings, KDE's global shortcuts), and
//   everywhere through `kestrio --hotkey NAME` on a private socket, for a desktop's own key
//   bindings;
// - the chord's release after a hot key, learned by holding the keyboard focus for the
//   moment in a surface of the program's own (layer-shell).
#pragma once

#include <memory>

namespace kestrio::x11 {
class X11Desktop;
}

namespace kestrio::wayland {

class WaylandSession {
public:
    // Null outside a Wayland session (WAYLAND_DISPLAY unset, or no compositor there).
    static std::unique_ptr<WaylandSession> Start(x11::X11Desktop& desktop);
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

private:
    struct Parts;
    explicit WaylandSession(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts;
};

}  // namespace kestrio::wayland
