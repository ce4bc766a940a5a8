/*
 * Gives window messages to a dialog's handlers or to the desktop's default handling. Each
 * WindowProc opens a MessageScope first, because Default takes no arguments and reads the message
 * from the window's fields. The scope's destructor puts the previous values back, so an outer
 * handler can still call Default after a nested message.
 */
#include "shell/Wnd.h"

namespace kestrio {

intptr_t CWnd::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    MessageScope scope(*this, message, wParam, lParam);
    return Default();
}

intptr_t CWnd::Default() {
    return platform.DefWindowProc(m_hWnd, currentMessage, currentWParam, currentLParam);
}

std::optional<uint32_t> CWnd::OnCtlColor(WindowHandle, CtlColor) {
    return std::nullopt;
}

CWnd::MessageScope::MessageScope(CWnd& wnd, uint32_t message, uintptr_t wParam, intptr_t lParam)
    : wnd(wnd), message(wnd.currentMessage), wParam(wnd.currentWParam), lParam(wnd.currentLParam) {
    wnd.currentMessage = message;
    wnd.currentWParam = wParam;
    wnd.currentLParam = lParam;
}

CWnd::MessageScope::~MessageScope() {
    wnd.currentMessage = message;
    wnd.currentWParam = wParam;
    wnd.currentLParam = lParam;
}

bool CDialog::PreTranslateMessage(uint32_t, WindowHandle, uintptr_t, intptr_t) {
    return false;
}

intptr_t CDialog::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    MessageScope scope(*this, message, wParam, lParam);
    // The high word is the notification code: wParam 0x00000002 cancels, while 0x03000002 goes on
    // to Default.
    if (message == Msg::Command && HiWord(wParam) == 0) {
        if (LoWord(wParam) == Id::Ok) {
            OnOK();
            return 0;
        }
        if (LoWord(wParam) == Id::Cancel) {
            OnCancel();
            return 0;
        }
    }
    if (message == Msg::Close) {
        OnCancel();
        return 0;
    }
    return Default();
}

}  // namespace kestrio
