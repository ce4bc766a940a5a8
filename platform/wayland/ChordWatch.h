// The chord's release after a hot key, where the X server cannot see the keys (a native
// Wayland program has the focus): no Wayland protocol tells a program of keys while another
// has the focus, so the program holds the keyboard focus for the moment in a surface of its
// own (an invisible 1x1 layer-shell surface that takes the keyboard), learns from the
// compositor which modifiers are down, and gives the focus back as soon as they are all up.
// Keys typed meanwhile reach nobody: the other program's text is left as it was.
// Without layer-shell (GNOME) the hot key's modifiers count as held for a moment.
//
// Like the key state of the other desktops, each modifier also reads as "pressed since the
// last query" once after it went down: a chord pressed and let go of between two ticks is
// still seen by the next one, which then sees it released and hides what the hot key showed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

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
    // `changed` is called whenever what KeyState would read changes.
    ChordWatch(WaylandConnection& wl, std::function<void()> changed);
    ~ChordWatch();
    ChordWatch(const ChordWatch&) = delete;
    ChordWatch& operator=(const ChordWatch&) = delete;

    // A hot key fired with these modifiers (MOD_*) down: they count as down until the
    // compositor says they are up.
    void Begin(uint32_t modifiers);
    bool Watching() const { return watching; }
    // The modifiers are up, or the program's own window takes the keyboard (the X server
    // tells of the keys from then on): the surface goes, and the focus back to where it was.
    void End();
    // The modifiers went down and up again, all before anyone asked: each reads as pressed
    // since the last query, once (`kestrio --hotkey`, run after the keys are up).
    void Tap(uint32_t modifiers);
    // A desktop that tells of the chord itself (a shortcut's press and release): the
    // modifiers are down from Press until Release, and read as pressed once after Press
    // however soon Release follows.
    void Press(uint32_t modifiers);
    void Release(uint32_t modifiers);
    // A virtual key among Ctrl, Shift, Alt and the Windows keys in GetAsyncKeyState's form:
    // 0x8000 while down, 1 once after a press; the press is forgotten as it is read.
    int16_t KeyState(uint32_t vk);
    // How the release is learned: by the focus held in a surface, or by a moment passing.
    bool HoldsFocus() const;

private:
    static void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size);
    static void Modifiers(void* data, wl_keyboard*, uint32_t serial, uint32_t depressed,
                          uint32_t latched, uint32_t locked, uint32_t group);
    void MakeSurface();
    void DropSurface();
    // Notes the modifiers' press for KeyState; tells of the change.
    void NotePressed(uint32_t modifiers);
    bool Down(uint32_t modifier) const;

    WaylandConnection& wl;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    bool watching = false;
    bool entered = false;             // the surface has the focus: `down` is the compositor's word
    uint32_t down = 0;                // MOD_* held, while watching
    uint32_t held = 0;                // MOD_* held by the desktop's word (Press to Release)
    std::set<uint32_t> pressedSince;  // virtual keys
    std::function<void()> changed;
    std::unique_ptr<QTimer> limit;
    std::unique_ptr<QObject> owner;
};

}  // namespace kestrio::wayland
