// The small window framework the program's classes stand on: a window object bound to a
// desktop window, receiving its messages through WindowProc, and a dialog made from a
// template. Backends deliver every event of a bound window to WindowProc.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/Platform.h"

namespace kestrio {

class CWnd {
public:
    explicit CWnd(Platform& platform) : platform(platform) {}
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Handles one message. The default passes it to the desktop's default handling.
    virtual intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);

    // The desktop's default handling of the message now being handled.
    intptr_t Default();

    // The brush colour (0x00BBGGRR) for a control-colour request, or nothing for the
    // desktop's default.
    virtual std::optional<uint32_t> OnCtlColor(WindowHandle control, CtlColor type);

    Platform& platform;
    WindowHandle m_hWnd = kNoWindow;
    // The message being handled, for Default().
    uint32_t currentMessage = 0;
    uintptr_t currentWParam = 0;
    intptr_t currentLParam = 0;

protected:
    // Records the message for Default() and restores the outer one afterwards, so that
    // nested deliveries (modal loops) do not confuse it.
    class MessageScope {
    public:
        MessageScope(CWnd& wnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
        ~MessageScope();

    private:
        CWnd& wnd;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
};

// A solid brush: only its colour matters to the program.
struct Brush {
    uint32_t color = 0;  // 0x00BBGGRR
};

class CDialog : public CWnd {
public:
    using CWnd::CWnd;

    // Called by the desktop once the dialog's window and controls exist.
    virtual bool OnInitDialog() { return true; }
    // Called before a key message is dispatched; true consumes it.
    virtual bool PreTranslateMessage(uint32_t message, WindowHandle target, uintptr_t wParam,
                                     intptr_t lParam);
    // IDOK and IDCANCEL.
    virtual void OnOK() { EndDialog(Id::Ok); }
    virtual void OnCancel() { EndDialog(Id::Cancel); }

    // Routes WM_COMMAND IDOK / IDCANCEL and WM_CLOSE the way a dialog does.
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    void EndDialog(int result) { platform.EndDialog(m_hWnd, result); }
    WindowHandle GetDlgItem(int id) { return platform.GetDlgItem(m_hWnd, id); }
};

}  // namespace kestrio
