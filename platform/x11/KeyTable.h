// Virtual-key codes (as the data file stores them) to X keysyms and back, for every key a
// hot-key control can record, and the names the control shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrio::x11 {

using KeySym = uint32_t;

// The keysym a virtual key is grabbed by; nothing for a code the table does not know.
std::optional<KeySym> KeySymOfVk(uint32_t vk);

struct VkFromKeySym {
    uint32_t vk = 0;
    // Set for the keys the other desktop calls extended (the arrows and the editing block
    // outside the keypad, the keypad's divide and enter, ...): its hot-key control adds
    // HOTKEYF_EXT for them, and the stored codes keep that bit.
    bool extended = false;
};

// The virtual key of a keysym (the unshifted one of the key that was pressed); nothing for
// a keysym that no virtual key stands for.
std::optional<VkFromKeySym> VkOfKeySym(KeySym keysym);

// Whether the keysym is one of the modifier keys (Shift, Ctrl, Alt, Super, ...).
bool IsModifierKeySym(KeySym keysym);

// What a hot-key control shows for a stored word (virtual key in the low byte, HOTKEYF_*
// above): "Ctrl + Shift + M", "Ctrl + Up", "None" for 0.
std::string HotKeyWordText(uint32_t word);

// The key's name alone ("M", "F5", "Page Up", "Num 3"); a hexadecimal form when unknown.
std::string VkName(uint32_t vk);

}  // namespace kestrio::x11
