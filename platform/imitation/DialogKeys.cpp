/*
 * Maps a key press in a dialog to the id of the button it stands for, from the control list and
 * the focus alone, and keeps no state.
 */
#include "imitation/DialogKeys.h"

#include <algorithm>

#include "shell/WinConst.h"

namespace kestrio::imitation {

namespace {

constexpr uint32_t kVkReturn = 0x0D;
// The button type is a number in the low four bits, not a set of flags, so the masked value is
// compared whole.
constexpr uint32_t kButtonTypeMask = 0xF;

}  // namespace

int DialogKeyButton(uint32_t virtualKey, const std::vector<DialogControlInfo>& controls,
                    int focusedId) {
    if (virtualKey == Vk::Escape) {
        return Id::Cancel;
    }
    if (virtualKey != kVkReturn) {
        return 0;
    }
    const auto focused =
        std::find_if(controls.begin(), controls.end(),
                     [&](const DialogControlInfo& c) { return c.id == focusedId; });
    // A focusedId of -1 may match a label whose own id is -1; neither test below holds for it, so
    // Enter still reaches the default button.
    if (focused != controls.end()) {
        if (focused->kind == ControlKind::Edit && (focused->style & Style::EsWantReturn)) {
            return 0;
        }
        if (focused->kind == ControlKind::PushButton) {
            return focused->id;
        }
    }
    const auto isDefault = [](const DialogControlInfo& c) {
        return c.kind == ControlKind::PushButton &&
               (c.style & kButtonTypeMask) == Style::BsDefPushButton;
    };
    const auto byDefault = std::find_if(controls.begin(), controls.end(), isDefault);
    return byDefault != controls.end() ? byDefault->id : Id::Ok;
}

}  // namespace kestrio::imitation
