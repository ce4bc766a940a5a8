/*
 * Turns a popup menu's events into messages to its owner, through one callback that sends and one
 * that posts.
 */
#include "imitation/MenuReports.h"

#include <utility>

#include "shell/WinConst.h"

namespace kestrio::imitation {

MenuReports::MenuReports(ToOwner send, ToOwner post)
    : send(std::move(send)), post(std::move(post)) {}

void MenuReports::ItemSelected(uint32_t item, uint32_t flags, uintptr_t menu) {
    send(Msg::MenuSelect, MakeLong(item, flags), static_cast<intptr_t>(menu));
}

void MenuReports::Closed(uint32_t command) {
    // The flags fill the high word, so wParam is 0xFFFF0000.
    send(Msg::MenuSelect, MakeLong(0, kMenuClosed), 0);
    if (command != 0) {
        post(Msg::Command, MakeLong(command, 0), 0);
    }
}

}  // namespace kestrio::imitation
