// The shell's record of the program's notification-area icon, changed as the shell of the
// desktop the program was written for changes it (Shell_NotifyIcon).
#pragma once

#include <cstdint>
#include <optional>

#include "shell/Platform.h"

namespace kestrio::imitation {

// Applies NIM_ADD, NIM_MODIFY or NIM_DELETE to `icon` (empty: no icon in the notification
// area). False, and `icon` unchanged, where the shell refuses: a second NIM_ADD, a
// NIM_MODIFY or NIM_DELETE while no icon of that window and id is there, an unknown
// operation. NIM_MODIFY changes only the members its uFlags name: NIF_MESSAGE the callback
// message, NIF_ICON the icon, NIF_TIP the tip, NIF_INFO the balloon's text, title, time-out
// and flags (an empty text takes the balloon down).
bool ApplyTrayOperation(std::optional<NotifyIconData>& icon, uint32_t operation,
                        const NotifyIconData& data);

// How long the shell keeps a balloon up for the time-out asked: between 10 and 30 seconds.
uint32_t BalloonShownMs(uint32_t askedMs);

}  // namespace kestrio::imitation
