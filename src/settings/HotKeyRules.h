// How a hot-key code's flags become the modifiers of its registration.
#pragma once

#include <cstdint>

namespace kestrio {

// The modifiers (MOD_*) of the activation chord.
uint32_t ChordModifiers(int32_t ctrl, int32_t shift, int32_t alt, int32_t win);
// The modifiers for a code's flag byte (HOTKEYF_*): Shift, Ctrl and Alt as set; the
// extended-key flag and higher bits count for nothing; with none of the three, the chord's.
uint32_t HotKeyModifiersFor(uint32_t flags, uint32_t chordModifiers);

}  // namespace kestrio
