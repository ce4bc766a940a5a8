// The dialog manager's keys, as the desktop the program was written for handles them: a key
// that the dialog did not take for itself (PreTranslateMessage) may stand for a button.
#pragma once

#include <cstdint>
#include <vector>

#include "res/Resources.h"

namespace kestrio::imitation {

// One control of a dialog, as the dialog manager sees it.
struct DialogControlInfo {
    int id = -1;
    ControlKind kind = ControlKind::Static;
    uint32_t style = 0;
};

// The button a key presses in a dialog whose controls are `controls` (in template order) and
// whose focus is on control `focusedId` (-1: on no control): Escape presses Cancel; Enter the
// focused push button, else the first default push button, else OK, unless the focus is on
// an edit control that takes Enter as a new line. 0 when the key is not the dialog's: it goes
// to the focused control. The press arrives as WM_COMMAND, BN_CLICKED from the button, whether
// or not the dialog has such a button.
int DialogKeyButton(uint32_t virtualKey, const std::vector<DialogControlInfo>& controls,
                    int focusedId);

}  // namespace kestrio::imitation
