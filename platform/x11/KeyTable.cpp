#include "KeyTable.h"

#include <array>
#include <cstdio>

#include "shell/WinConst.h"

namespace kestrio::x11 {

namespace {

struct KeyRow {
    uint32_t vk;
    KeySym keysym;
    bool extended;
    const char* name;
};

// One row per virtual key; the keysym is the key's unshifted symbol on a common layout.
// Letters and digits are added by the functions below (their rows would only repeat
// the ASCII codes).
constexpr std::array kKeys = {
    KeyRow{0x08, 0xff08, false, "Backspace"},    // BackSpace
    KeyRow{0x09, 0xff09, false, "Tab"},          // Tab
    KeyRow{0x0C, 0xff0b, false, "Clear"},        // Clear
    KeyRow{0x0D, 0xff0d, false, "Enter"},        // Return
    KeyRow{0x13, 0xff13, false, "Pause"},        // Pause
    KeyRow{0x14, 0xffe5, false, "Caps Lock"},    // Caps_Lock
    KeyRow{0x1B, 0xff1b, false, "Esc"},          // Escape
    KeyRow{0x20, 0x0020, false, "Space"},        // space
    KeyRow{0x21, 0xff55, true, "Page Up"},       // Prior
    KeyRow{0x22, 0xff56, true, "Page Down"},     // Next
    KeyRow{0x23, 0xff57, true, "End"},           // End
    KeyRow{0x24, 0xff50, true, "Home"},          // Home
    KeyRow{0x25, 0xff51, true, "Left"},          // Left
    KeyRow{0x26, 0xff52, true, "Up"},            // Up
    KeyRow{0x27, 0xff53, true, "Right"},         // Right
    KeyRow{0x28, 0xff54, true, "Down"},          // Down
    KeyRow{0x29, 0xff60, false, "Select"},       // Select
    KeyRow{0x2B, 0xff62, false, "Execute"},      // Execute
    KeyRow{0x2C, 0xff61, true, "Print Screen"},  // Print
    KeyRow{0x2D, 0xff63, true, "Insert"},        // Insert
    KeyRow{0x2E, 0xffff, true, "Delete"},        // Delete
    KeyRow{0x2F, 0xff6a, false, "Help"},         // Help
    KeyRow{0x5B, 0xffeb, true, "Left Win"},      // Super_L
    KeyRow{0x5C, 0xffec, true, "Right Win"},     // Super_R
    KeyRow{0x5D, 0xff67, true, "Application"},   // Menu
    KeyRow{0x5F, 0x1008ff2f, false, "Sleep"},    // XF86Sleep
    KeyRow{0x60, 0xffb0, false, "Num 0"},        // KP_0 .. KP_9
    KeyRow{0x61, 0xffb1, false, "Num 1"},
    KeyRow{0x62, 0xffb2, false, "Num 2"},
    KeyRow{0x63, 0xffb3, false, "Num 3"},
    KeyRow{0x64, 0xffb4, false, "Num 4"},
    KeyRow{0x65, 0xffb5, false, "Num 5"},
    KeyRow{0x66, 0xffb6, false, "Num 6"},
    KeyRow{0x67, 0xffb7, false, "Num 7"},
    KeyRow{0x68, 0xffb8, false, "Num 8"},
    KeyRow{0x69, 0xffb9, false, "Num 9"},
    KeyRow{0x6A, 0xffaa, false, "Num *"},        // KP_Multiply
    KeyRow{0x6B, 0xffab, false, "Num +"},        // KP_Add
    KeyRow{0x6C, 0xffac, false, "Separator"},    // KP_Separator
    KeyRow{0x6D, 0xffad, false, "Num -"},        // KP_Subtract
    KeyRow{0x6E, 0xffae, false, "Num Del"},      // KP_Decimal
    KeyRow{0x6F, 0xffaf, true, "Num /"},         // KP_Divide
    KeyRow{0x90, 0xff7f, true, "Num Lock"},      // Num_Lock
    KeyRow{0x91, 0xff14, false, "Scroll Lock"},  // Scroll_Lock
    KeyRow{0xA6, 0x1008ff26, true, "Browser Back"},
    KeyRow{0xA7, 0x1008ff27, true, "Browser Forward"},
    KeyRow{0xA8, 0x1008ff29, true, "Browser Refresh"},
    KeyRow{0xA9, 0x1008ff28, true, "Browser Stop"},
    KeyRow{0xAA, 0x1008ff1b, true, "Browser Search"},
    KeyRow{0xAB, 0x1008ff30, true, "Browser Favorites"},
    KeyRow{0xAC, 0x1008ff18, true, "Browser Home"},
    KeyRow{0xAD, 0x1008ff12, true, "Volume Mute"},
    KeyRow{0xAE, 0x1008ff11, true, "Volume Down"},
    KeyRow{0xAF, 0x1008ff13, true, "Volume Up"},
    KeyRow{0xB0, 0x1008ff17, true, "Next Track"},
    KeyRow{0xB1, 0x1008ff16, true, "Previous Track"},
    KeyRow{0xB2, 0x1008ff15, true, "Stop"},
    KeyRow{0xB3, 0x1008ff14, true, "Play/Pause"},
    KeyRow{0xB4, 0x1008ff19, true, "Mail"},
    KeyRow{0xB5, 0x1008ff32, true, "Media"},
    KeyRow{0xB6, 0x1008ff33, true, "App 1"},
    KeyRow{0xB7, 0x1008ff1d, true, "App 2"},
    KeyRow{0xBA, 0x003b, false, ";"},   // semicolon
    KeyRow{0xBB, 0x003d, false, "="},   // equal
    KeyRow{0xBC, 0x002c, false, ","},   // comma
    KeyRow{0xBD, 0x002d, false, "-"},   // minus
    KeyRow{0xBE, 0x002e, false, "."},   // period
    KeyRow{0xBF, 0x002f, false, "/"},   // slash
    KeyRow{0xC0, 0x0060, false, "`"},   // grave
    KeyRow{0xDB, 0x005b, false, "["},   // bracketleft
    KeyRow{0xDC, 0x005c, false, "\\"},  // backslash
    KeyRow{0xDD, 0x005d, false, "]"},   // bracketright
    KeyRow{0xDE, 0x0027, false, "'"},   // apostrophe
    KeyRow{0xE2, 0x003c, false, "<"},   // less (the key beside left Shift)
};

// Keysyms that stand for a virtual key without being its grab symbol: the keypad with
// Num Lock off, the keypad's Enter, upper-case letters, the left-hand tab.
constexpr std::array kAliases = {
    KeyRow{0x2D, 0xff9e, false, nullptr},  // KP_Insert
    KeyRow{0x23, 0xff9c, false, nullptr},  // KP_End
    KeyRow{0x28, 0xff99, false, nullptr},  // KP_Down
    KeyRow{0x22, 0xff9b, false, nullptr},  // KP_Next
    KeyRow{0x25, 0xff96, false, nullptr},  // KP_Left
    KeyRow{0x0C, 0xff9d, false, nullptr},  // KP_Begin
    KeyRow{0x27, 0xff98, false, nullptr},  // KP_Right
    KeyRow{0x24, 0xff95, false, nullptr},  // KP_Home
    KeyRow{0x26, 0xff97, false, nullptr},  // KP_Up
    KeyRow{0x21, 0xff9a, false, nullptr},  // KP_Prior
    KeyRow{0x2E, 0xff9f, false, nullptr},  // KP_Delete
    KeyRow{0x0D, 0xff8d, true, nullptr},   // KP_Enter
    KeyRow{0x09, 0xfe20, false, nullptr},  // ISO_Left_Tab
    KeyRow{0x12, 0xffe9, false, nullptr},  // Alt_L
    KeyRow{0x12, 0xffea, true, nullptr},   // Alt_R
    KeyRow{0x10, 0xffe1, false, nullptr},  // Shift_L
    KeyRow{0x10, 0xffe2, false, nullptr},  // Shift_R
    KeyRow{0x11, 0xffe3, false, nullptr},  // Control_L
    KeyRow{0x11, 0xffe4, true, nullptr},   // Control_R
};

constexpr uint32_t kF1 = 0x70;
constexpr uint32_t kF24 = 0x87;
constexpr KeySym kXkF1 = 0xffbe;

}  // namespace

std::optional<KeySym> KeySymOfVk(uint32_t vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        // Grabbed by the lower-case symbol, which is the key's first column.
        return vk >= 'A' ? vk + 0x20 : vk;
    }
    if (vk >= kF1 && vk <= kF24) {
        return kXkF1 + (vk - kF1);
    }
    for (const KeyRow& row : kKeys) {
        if (row.vk == vk) {
            return row.keysym;
        }
    }
    return std::nullopt;
}

std::optional<VkFromKeySym> VkOfKeySym(KeySym keysym) {
    if ((keysym >= '0' && keysym <= '9') || (keysym >= 'A' && keysym <= 'Z')) {
        return VkFromKeySym{keysym, false};
    }
    if (keysym >= 'a' && keysym <= 'z') {
        return VkFromKeySym{keysym - 0x20, false};
    }
    if (keysym >= kXkF1 && keysym <= kXkF1 + (kF24 - kF1)) {
        return VkFromKeySym{kF1 + (keysym - kXkF1), false};
    }
    for (const KeyRow& row : kKeys) {
        if (row.keysym == keysym) {
            return VkFromKeySym{row.vk, row.extended};
        }
    }
    for (const KeyRow& row : kAliases) {
        if (row.keysym == keysym) {
            return VkFromKeySym{row.vk, row.extended};
        }
    }
    return std::nullopt;
}

bool IsModifierKeySym(KeySym keysym) {
    // Shift_L .. Hyper_R, and the level shifts (AltGr and friends).
    return (keysym >= 0xffe1 && keysym <= 0xffee) || (keysym >= 0xfe01 && keysym <= 0xfe13);
}

std::string VkName(uint32_t vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        return std::string(1, static_cast<char>(vk));
    }
    if (vk >= kF1 && vk <= kF24) {
        return "F" + std::to_string(vk - kF1 + 1);
    }
    for (const KeyRow& row : kKeys) {
        if (row.vk == vk) {
            return row.name;
        }
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%02X", vk);
    return buffer;
}

std::string HotKeyWordText(uint32_t word) {
    const uint32_t vk = word & 0xFF;
    const uint32_t flags = (word >> 8) & 0xFF;
    if (vk == 0 && (flags & (HotKeyF::Control | HotKeyF::Shift | HotKeyF::Alt)) == 0) {
        return "None";
    }
    std::string text;
    if (flags & HotKeyF::Control) {
        text += "Ctrl + ";
    }
    if (flags & HotKeyF::Shift) {
        text += "Shift + ";
    }
    if (flags & HotKeyF::Alt) {
        text += "Alt + ";
    }
    if (vk != 0) {
        text += VkName(vk);
    }
    return text;
}

}  // namespace kestrio::x11
