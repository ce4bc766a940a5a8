// The six system-wide hot keys: registration for the main window and what each does.
#include <string_view>

#include "app/KestrioDlg.h"
#include "settings/HotKeyRules.h"
#include "shell/Trace.h"

namespace kestrio {

namespace {

// The actions' names in the failure messages, in index order.
constexpr std::u16string_view kActionNames[kHotKeyCount] = {
    u"history prior", u"history next", u"template prior", u"template next", u"menu", u"get focus",
};

}  // namespace

// Reads the chord from the settings at each call, so a changed chord takes effect only when the
// keys are registered again.
uint32_t CKestrioDlg::HotKeyModifiers(uint32_t flags) const {
    return HotKeyModifiersFor(
        flags, ChordModifiers(settings.ctrl, settings.shift, settings.alt, settings.win));
}

// The code itself serves as the registration id, which is how OnHotKey finds the action later. A
// refused key is reported by name and the loop goes on, so the other keys still get registered.
void CKestrioDlg::RegisterHotKeys() {
    for (int i = 0; i < kHotKeyCount; ++i) {
        const int32_t code = settings.hotKey[static_cast<size_t>(i)];
        if (code == 0) {
            continue;
        }
        const uint32_t word = static_cast<uint32_t>(code);
        // For 0xA28 the flags are 0xA and the virtual key is 0x28.
        if (!platform.RegisterHotKey(m_hWnd, code, HotKeyModifiers(word >> 8), word & 0xFF)) {
            ShowMessage(u"FAIL: RegisterHotKey(): " + std::u16string(kActionNames[i]));
        }
    }
}

// The ids come from the current settings, so this must run before the codes are replaced, as
// OnSettings does; otherwise the old ids would be lost and those keys would stay registered.
void CKestrioDlg::UnregisterHotKeys() {
    for (int i = 0; i < kHotKeyCount; ++i) {
        const int32_t code = settings.hotKey[static_cast<size_t>(i)];
        if (code == 0) {
            continue;
        }
        if (!platform.UnregisterHotKey(m_hWnd, code)) {
            ShowMessage(u"FAIL: UnregisterHotKey(): " + std::u16string(kActionNames[i]));
        }
    }
}

void CKestrioDlg::OnHotKey(uint32_t id, uint32_t modifiers, uint32_t virtualKey) {
    KTRACE("HotKey w0x%02X, ll0x%02X, lh0x%02X\n", id, modifiers, virtualKey);
    int action = -1;
    for (int i = 0; i < kHotKeyCount; ++i) {
        // A code of 0 is no hot key, so it never stands for a keystroke.
        const int32_t code = settings.hotKey[static_cast<size_t>(i)];
        // If two slots hold the same code, the lower index wins.
        if (code != 0 && static_cast<uint32_t>(code) == id) {
            action = i;
            break;
        }
    }
    switch (action) {
        case 0:
            HistoryBackward();
            break;
        case 1:
            HistoryForward();
            break;
        case 2:
            TemplateBackward();
            break;
        case 3:
            TemplateForward();
            break;
        case 4: {
            // The corner is copied first, so the menu position does not depend on what the
            // foreground switch does to windowRect.
            const Point topLeft{windowRect.left, windowRect.top};
            platform.SetForegroundWindow(m_hWnd);
            ShowPopupMenu(topLeft);
            break;
        }
        case 5:
            // Works as a toggle: without the focus the window comes to the front, with it the
            // foreground goes back to otherFocus, if there is one.
            if (focusMode != FocusMode::Focus) {
                platform.SetForegroundWindow(m_hWnd);
            } else if (otherFocus != kNoWindow) {
                platform.SetForegroundWindow(otherFocus);
            }
            break;
        default:
            break;
    }
}

}  // namespace kestrio
