// The chord's release after a hot key, where the X server cannot see the keys (a native
// Wayland program has the focus): no Wayland protocol tells a program of keys while another
// has the focus, so the program holds the keyboard focus for the moment in a surface of its
// own (an invisible 1x1 layer-shell surface that takes the keyboard), learns from the
// compositor which modifiers are down, and gives the focus back as soon as they are all up.
// Keys typed meanwhile reach nobody: the other program's text is left as it was.
// Without layer-shell (GNOME) the hot key's modifiers count as held for a moment.
#pragma once

#include <cstdint>
#include <memory>

class QObject;
class QTimer;

struct wl_keyboard;
struct wl_surface;
struct zwlr_layer_surface_v1;
struct xkb_context;
struct xkb_keymap;

namespace kestrio::wayland {

class WaylandConnection;

class ChordWatch {
public:
    explicit ChordWatch(WaylandConnection& wl);
    ~ChordWatch();
    ChordWatch(const ChordWatch&) = delete;
    ChordWatch& operator=(const ChordWatch&) = delete;

    // A hot key fired with these modifiers (MOD_*) down: they count as down until the
    // compositor says they are up.
    void Begin(uint32_t modifiers);
    bool Watching() const { return watching; }
    // Whether a virtual key among Ctrl, Shift, Alt and the Windows keys is down.
    bool KeyDown(uint32_t vk) const;
    // How the release is learned: by the focus held in a surface, or by a moment passing.
    bool HoldsFocus() const;

private:
    static void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size);
    static void Modifiers(void* data, wl_keyboard*, uint32_t serial, uint32_t depressed,
                          uint32_t latched, uint32_t locked, uint32_t group);
    void End();
    void MakeSurface();
    void DropSurface();

    WaylandConnection& wl;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    bool watching = false;
    bool entered = false;  // the surface has the focus: `down` is the compositor's word
    uint32_t down = 0;     // MOD_* held
    std::unique_ptr<QTimer> limit;
    std::unique_ptr<QObject> owner;
};

}  // namespace kestrio::wayland
