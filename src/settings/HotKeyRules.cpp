/*
 * Turns settings and hot-key flag bits into the Mod bits of a registration, without touching any
 * state.
 */
#include "settings/HotKeyRules.h"

#include "shell/WinConst.h"

namespace kestrio {

uint32_t ChordModifiers(int32_t ctrl, int32_t shift, int32_t alt, int32_t win) {
    uint32_t modifiers = 0;
    if (ctrl != 0) {
        modifiers |= Mod::Control;
    }
    if (shift != 0) {
        modifiers |= Mod::Shift;
    }
    if (alt != 0) {
        modifiers |= Mod::Alt;
    }
    if (win != 0) {
        modifiers |= Mod::Win;
    }
    return modifiers;
}

uint32_t HotKeyModifiersFor(uint32_t flags, uint32_t chordModifiers) {
    uint32_t modifiers = 0;
    if (flags & HotKeyF::Shift) {
        modifiers |= Mod::Shift;
    }
    if (flags & HotKeyF::Control) {
        modifiers |= Mod::Control;
    }
    if (flags & HotKeyF::Alt) {
        modifiers |= Mod::Alt;
    }
    // Code 0xA26 has flags 0xA, which hold Control, so the chord is ignored; code 0x26 has flags 0
    // and takes the chord.
    return modifiers != 0 ? modifiers : chordModifiers;
}

}  // namespace kestrio
