// The Windows desktop: Platform on the Win32 API.
//
// The desktop the program's behaviour was written for, so most services are one call:
// the clipboard and its viewer chain, hot keys, layered windows, the notification area,
// popup menus and message boxes are the system's own. Window handles are the system's
// HWNDs, the program's windows and other programs' alike. The program's windows are
// dialogs made from the templates in src/res as in-memory dialog templates; every message
// they and the subclassed controls receive reaches the bound CWnd's WindowProc, and the
// core's Default() is the dialog manager's (or the control's own) handling of it.
//
// Text: the core's 8-bit text is UTF-8 on this desktop, as on Linux. The clipboard's text
// travels as CF_UNICODETEXT and is converted at the seam, so no character is lost to the
// system's ANSI code page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EditDisplay.h"
#include "WideText.h"
#include "WinApi.h"
#include "imitation/TimerHold.h"
#include "res/Resources.h"
#include "shell/Platform.h"
#include "shell/Wnd.h"

namespace kestrio::win32 {

class Win32Desktop;

// One of the program's dialogs. Kept until no message of it is being handled any more, so
// that a window destroyed from inside one of its own handlers never leaves a dangling
// record behind on the stack.
struct WindowRec {
    Win32Desktop* desktop = nullptr;
    CDialog* dialog = nullptr;
    const DialogTemplate* tmpl = nullptr;
    HWND hwnd = nullptr;
    bool modal = false;
    bool isMain = false;
    std::optional<int> endResult;
    // The dialog manager's default handling is running for this message: the dialog
    // procedure lets it through instead of delivering it again.
    bool defaultPending = false;
    UINT defaultMessage = 0;
    // Condensed fonts given to labels too wide for their boxes (FitLabels).
    std::vector<HFONT> labelFonts;
};

// A control whose messages go to a CWnd first (SubclassDlgItem).
struct ControlRec {
    Win32Desktop* desktop = nullptr;
    CWnd* wnd = nullptr;
    HWND hwnd = nullptr;
    WNDPROC original = nullptr;
    // The text last set on the control: until the user changes it, reading the control
    // gives this same buffer back instead of a copy of the control's.
    SharedText shown;
    // A multi-line edit control's text as the program holds it beside the control's own
    // display form, and the rule the user's changes keep.
    std::optional<EditDisplay> display;
    Platform::EditTextRule rule;
    bool weighing = false;  // the rule is deciding on a change
};

// A timer of the program's windows, and its hold (see Win32Timers.cpp).
struct TimerRec {
    UINT periodMs = 0;
    // Set to fire once off its period, onto the grid it had before a hold.
    bool offPeriod = false;
    // Resting: the system timer is killed or set to the hold's limit.
    imitation::TimerHold hold;
    int64_t holdEndsMs = 0;
    // Watching the cursor instead: firings left to skip while it stays where it was.
    std::optional<uint32_t> watchLeft;
    POINT watchedCursor{};
    uint32_t watchSkipped = 0;
};

// A clipboard format's name: the standard formats by their constant's name, registered
// ones by the name they were registered with, others as their number.
std::string ClipboardFormatName(uint32_t format);

class Win32Desktop final : public Platform {
public:
    explicit Win32Desktop(HINSTANCE instance);
    ~Win32Desktop() override;
    Win32Desktop(const Win32Desktop&) = delete;
    Win32Desktop& operator=(const Win32Desktop&) = delete;

    // The program's main window (the first one run modally); null before it exists.
    HWND MainWindow() const { return mainWindow; }

    // How a held timer hears that something happened (Win32Timers.cpp): input and
    // WinEvents alone, or with a look at the cursor on each firing where input does not tell
    // of every pointer move (Wine). Chosen at the first hold when Unknown; None when the
    // desktop refused to tell, and then the timer is never held.
    enum class HoldWatch { Unknown, Input, InputAndCursor, None };
    HoldWatch holdWatch = HoldWatch::Unknown;

    // ---- Platform ---------------------------------------------------------------------
    bool OpenClipboard(WindowHandle owner) override;
    bool CloseClipboard() override;
    bool EmptyClipboard() override;
    bool IsClipboardFormatAvailable(uint32_t format) override;
    ClipboardHandle GetClipboardData(uint32_t format) override;
    size_t GlobalSize(ClipboardHandle handle) override;
    std::optional<SharedText> GlobalLock(ClipboardHandle handle) override;
    void GlobalUnlock(ClipboardHandle handle) override;
    uint32_t DragQueryFileCount(ClipboardHandle drop) override;
    std::u16string DragQueryFile(ClipboardHandle drop, uint32_t index, uint32_t capacity) override;
    uint32_t EnumClipboardFormats(uint32_t format) override;
    bool SetClipboardData(uint32_t format, SharedText text) override;
    bool ClipboardTextEndsAtZero() const override { return true; }
    WindowHandle SetClipboardViewer(WindowHandle window) override;
    bool ChangeClipboardChain(WindowHandle window, WindowHandle next) override;
    intptr_t SendMessage(WindowHandle to, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override;
    bool PostMessage(WindowHandle to, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) override;
    WindowHandle CreateDialogWindow(CDialog& dialog, const DialogTemplate& tmpl,
                                    WindowHandle parent) override;
    int DoModal(CDialog& dialog, const DialogTemplate& tmpl, WindowHandle owner) override;
    void EndDialog(WindowHandle dialog, int result) override;
    void SubclassDlgItem(CWnd& wnd, int controlId, WindowHandle dialog) override;
    WindowHandle GetDlgItem(WindowHandle dialog, int controlId) override;
    void SetWindowText(WindowHandle window, const SharedText& text) override;
    SharedText GetWindowText(WindowHandle window) override;
    void SetEditTextRule(WindowHandle edit, EditTextRule rule) override;
    void ModifyStyleEx(WindowHandle window, uint32_t remove, uint32_t add) override;
    void SetIcon(WindowHandle window, int iconId, bool big) override;
    bool SetLayeredWindowAttributes(WindowHandle window, uint32_t colorKey, uint8_t alpha,
                                    uint32_t flags) override;
    bool SetWindowPosTopmost(WindowHandle window, int x, int y, int cx, int cy,
                             uint32_t flags) override;
    WindowPlacement GetWindowPlacement(WindowHandle window) override;
    bool SetWindowPlacement(WindowHandle window, const WindowPlacement& placement) override;
    bool MoveWindow(WindowHandle window, int x, int y, int width, int height,
                    bool repaint) override;
    bool ShowWindow(WindowHandle window, int command) override;
    bool InvalidateRect(WindowHandle window, bool erase) override;
    Rect GetClientRect(WindowHandle window) override;
    bool IsIconic(WindowHandle window) override;
    void DrawIcon(WindowHandle window, int x, int y, int iconId) override;
    WindowHandle GetForegroundWindow() override;
    WindowHandle GetActiveWindow() override;
    WindowHandle GetFocus() override;
    bool SetForegroundWindow(WindowHandle window) override;
    int16_t GetAsyncKeyState(uint32_t virtualKey) override;
    Point GetCursorPos() override;
    int GetSystemMetrics(int index) override;
    void SetCapture(WindowHandle window) override;
    void ReleaseCapture() override;
    void SetCursor(Cursor cursor) override;
    bool SetTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs) override;
    void HoldTimer(WindowHandle window, uintptr_t id, uint32_t maxMs,
                   bool untilScreensChange) override;
    uint32_t TakeHeldTicks(WindowHandle window, uintptr_t id) override;
    bool RegisterHotKey(WindowHandle window, int id, uint32_t modifiers,
                        uint32_t virtualKey) override;
    bool UnregisterHotKey(WindowHandle window, int id) override;
    void SetTrackbarRange(WindowHandle control, int minimum, int maximum, bool redraw) override;
    void SetTrackbarPos(WindowHandle control, int position) override;
    int GetTrackbarPos(WindowHandle control) override;
    void SetCheck(WindowHandle control, int state) override;
    int GetCheck(WindowHandle control) override;
    void SetHotKey(WindowHandle control, uint32_t word) override;
    uint32_t GetHotKey(WindowHandle control) override;
    void ListResetContent(WindowHandle list) override;
    int ListAddString(WindowHandle list, const std::u16string& row) override;
    int ListSetCurSel(WindowHandle list, int index) override;
    int ListSetTopIndex(WindowHandle list, int index) override;
    int ListGetItemHeight(WindowHandle list) override;
    bool Shell_NotifyIcon(uint32_t operation, const NotifyIconData& data) override;
    bool TrackPopupMenu(const Menu& popup, uint32_t flags, Point screenPoint,
                        WindowHandle owner) override;
    int MessageBox(WindowHandle owner, const std::u16string& text, const std::u16string& caption,
                   uint32_t type) override;
    std::string WideCharToMultiByte(const std::u16string& text) override;
    std::u16string MultiByteToWideChar(const std::string& bytes) override;
    TimeT Now() override;
    std::optional<std::u16string> FormatLocalTime(TimeT time, const char* pattern) override;
    std::optional<std::string> ReadFile(const std::string& name) override;
    bool ReplaceFile(const std::string& name, const std::string& bytes) override;
    // True when something exists at this name of the working directory, readable or not.
    bool FileExists(const std::string& name) override;
    void Trace(const char* file, int line, const std::string& text) override;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    WindowRec* NewRecord(CDialog& dialog, const DialogTemplate& tmpl, bool modal);
    HWND CreateFromTemplate(WindowRec& rec, HWND owner);
    INT_PTR InitDialog(WindowRec& rec, HWND hwnd);
    INT_PTR DialogMessage(WindowRec& rec, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT ControlMessage(ControlRec& control, UINT message, WPARAM wParam, LPARAM lParam);
    // The user changed a multi-line edit control (EN_CHANGE): the change is carried onto
    // its text, or undone when its rule refuses it. False when it was refused.
    bool TakeEditChange(ControlRec& control);
    INT_PTR ControlColor(WindowRec& rec, UINT message, HDC dc, HWND control);
    void RunModalLoop(WindowRec& rec);
    bool PreTranslate(WindowRec& rec, const MSG& msg);
    void Unbind(WindowRec& rec);
    void ReleaseDeadRecords();
    WindowRec* FindWindowRec(HWND hwnd) const;
    ControlRec* FindControlRec(HWND hwnd) const;
    // At logoff or shutdown: the program ends here and now, data file written, before the
    // system may end the process.
    void EndSession();

    // Timers and their holds. A message to one of the program's windows is something
    // happening: it wakes held timers, and the desktop answers the firings of a held timer
    // itself (the answer, or nothing for the program to handle).
    std::optional<INT_PTR> HoldMessage(HWND hwnd, UINT message, WPARAM wParam);
    bool TimerFiring(HWND hwnd, UINT_PTR id);
    void WakeHeldTimers();
    bool WatchForHolds(HWND target);
    void StopWatchingForHolds();
    static void CALLBACK OnWinEvent(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG object,
                                    LONG child, DWORD thread, DWORD time);

    HICON Icon(int iconId, bool big);
    HBRUSH Brush(uint32_t color);
    void AddTrayIconAgain();

    HINSTANCE instance;
    UINT taskbarCreated = 0;
    HWND mainWindow = nullptr;
    bool sessionEnding = false;
    int deliveryDepth = 0;

    std::vector<std::unique_ptr<WindowRec>> records;
    std::vector<std::unique_ptr<ControlRec>> controlRecords;
    std::map<HWND, WindowRec*> windows;
    std::map<HWND, ControlRec*> controls;

    std::map<int, HICON> icons;
    std::map<uint32_t, HBRUSH> brushes;

    std::map<std::pair<HWND, UINT_PTR>, TimerRec> timers;
    HWND holdTarget = nullptr;  // the window that raw input goes to while holds are watched
    HWINEVENTHOOK foregroundHook = nullptr;
    HWINEVENTHOOK focusHook = nullptr;

    // The tray icon as last added, for adding it again when the shell restarts.
    std::optional<NotifyIconData> trayIcon;
};

}  // namespace kestrio::win32
