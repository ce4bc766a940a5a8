// What a popup menu tells its owner while the user works in it, in the order the desktop
// the program was written for tells it: WM_MENUSELECT for each item the user passes over;
// when the menu closes, WM_MENUSELECT with the flags 0xFFFF and no menu; then, if an item was
// chosen, its command as a posted WM_COMMAND, which runs after the menu call has returned.
#pragma once

#include <cstdint>
#include <functional>

namespace kestrio::imitation {

// WM_MENUSELECT flags.
inline constexpr uint32_t kMenuPopup = 0x0010;   // MF_POPUP: the item opens a submenu
inline constexpr uint32_t kMenuHilite = 0x0080;  // MF_HILITE: the item is highlighted
inline constexpr uint32_t kMenuClosed = 0xFFFF;  // with no menu: the menu has closed

class MenuReports {
public:
    // Sends (or posts) one message to the menu's owner.
    using ToOwner = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

    MenuReports(ToOwner send, ToOwner post);

    // The user passed over `item` (a command, or a submenu's position) of the menu `menu`
    // (nonzero, the menu's handle).
    void ItemSelected(uint32_t item, uint32_t flags, uintptr_t menu);
    // The menu has closed; `command` is the chosen item's command, 0 when none was chosen.
    // Call once, after the last ItemSelected.
    void Closed(uint32_t command);

private:
    ToOwner send;
    ToOwner post;
};

}  // namespace kestrio::imitation
