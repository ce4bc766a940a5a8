// Global hot keys as key grabs on the root window, and the keyboard's layout (which
// keycodes carry which keysyms) for the hot keys, the key state and the hot-key control.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "KeyTable.h"
#include "XConnection.h"
#include "shell/Platform.h"

namespace kestrio::x11 {

class X11Keyboard {
public:
    explicit X11Keyboard(XConnection& x);
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // Grabs the keystroke for every combination of Caps Lock and Num Lock. False when the
    // key has no keycode, when this program holds the keystroke already, or when another
    // client holds it (the server answers BadAccess); nothing stays grabbed then.
    bool Register(WindowHandle window, int id, uint32_t modifiers, uint32_t vk);
    bool Unregister(WindowHandle window, int id);
    void UnregisterAll(WindowHandle window);

    struct HotKey {
        WindowHandle window;
        int id;
        uint32_t modifiers;
        uint32_t vk;
    };
    // The registration a grabbed key press fires, if any.
    std::optional<HotKey> HandleKeyPress(const xcb_key_press_event_t& press);
    void HandleMappingNotify(xcb_mapping_notify_event_t& notify);

    // The keycodes that stand for a virtual key (both Shift keys for VK_SHIFT, ...).
    const std::vector<xcb_keycode_t>& KeycodesOfVk(uint32_t vk);
    // The keysym in a column of a keycode's row (column 0: unshifted).
    KeySym KeySymOf(xcb_keycode_t keycode, int column);

    // The key state's "pressed since the last query" bit, per virtual key: a press counts
    // until the key is next asked about, however soon it was released.
    void NotePressed(uint32_t vk) { pressedSince.insert(vk); }
    // A press anywhere on the display (raw input): only the modifiers are noted, the keys
    // of the activation chord, which the program asks about while other programs have the
    // keyboard. Other keys reach the program's own windows as their events.
    void NoteKeycodePressed(xcb_keycode_t keycode);
    // Whether the key was pressed since the last time this was asked for it.
    bool TakePressed(uint32_t vk) { return pressedSince.erase(vk) > 0; }

    // The registration modifiers (MOD_*) as X modifier bits.
    static uint16_t XModifiers(uint32_t modifiers);

private:
    struct Registration {
        WindowHandle window;
        int id;
        uint32_t modifiers;
        uint32_t vk;
        uint16_t xmods;
        std::vector<xcb_keycode_t> keycodes;
    };
    std::vector<uint16_t> LockCombinations() const;
    bool Grab(Registration& registration);
    void Ungrab(const Registration& registration);
    void ReadModifierMapping();

    XConnection& x;
    xcb_key_symbols_t* symbols;
    uint16_t numLockMask = 0;
    std::vector<Registration> registrations;
    std::map<uint32_t, std::vector<xcb_keycode_t>> keycodesByVk;
    std::set<uint32_t> pressedSince;
};

}  // namespace kestrio::x11
