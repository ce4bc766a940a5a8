// The user's settings as one record: the controller holds one, the data file reads and
// writes it, the settings dialog edits a copy. Its defaults are the member initialisers
// below and nowhere else.
#pragma once

#include <array>
#include <cstdint>

namespace kestrio {

inline constexpr int kHotKeyCount = 6;
inline constexpr int kGroupCount = 4;

// The six hot keys: history prior, history next, group prior, group next, menu, toggle
// focus (Ctrl+Up, Ctrl+Down, Ctrl+Left, Ctrl+Right, Ctrl+Shift+M, Ctrl+Shift+F).
inline constexpr std::array<int32_t, kHotKeyCount> kDefaultHotKeys = {0xA26, 0xA28, 0xA25,
                                                                      0xA27, 0xB4D, 0xB46};

// The capacities of the history and the three template groups. They are persisted and
// edited beside the settings, but they belong to the text store (`textNum`): a capacity
// changes only through ResizeTextStores, which clamps it and resizes the store with it,
// so they are kept out of the record that is copied as a whole.
inline constexpr std::array<int32_t, kGroupCount> kDefaultTextNum = {32, 32, 32, 32};

struct Settings {
    // Opacities of the main window (0..255): chord held, cursor far, cursor on the window.
    int32_t alphaActive = 200;
    int32_t alphaDefault = 100;
    int32_t alphaMouse = 30;
    // The activation chord, 1 for each modifier in it.
    int32_t ctrl = 1;
    int32_t shift = 0;
    int32_t alt = 0;
    int32_t win = 0;
    // Balloons on the tray icon are shown (nonzero) or not.
    int32_t iconNotif = 1;
    // Hot-key codes: low byte the virtual key, high byte the HOTKEYF_* flags; 0 none.
    std::array<int32_t, kHotKeyCount> hotKey = kDefaultHotKeys;
    // The list window: height in pixels (not bounded) and opacity.
    int32_t listHeight = 100;
    int32_t listAlpha = 200;

    friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace kestrio
