// The desktop services the program needs, and no more.
//
// The core calls these; a backend (the simulated desktop for tests, the X11 and the Win32
// desktops for the real program) provides them. The operations keep the shape of the calls
// the behaviour is described with (open the clipboard, is a format there, get its data, join
// the viewer chain, set a window's opacity, register a hot key, track a popup menu, run a
// modal dialog, ...), with portable types.
//
// Messages flow the other way: the backend delivers every event to the window object
// bound to the window (CWnd::WindowProc, see Wnd.h), translated into the message numbers
// of WinConst.h. Modal runs (DoModal, TrackPopupMenu, MessageBox) keep delivering timer
// ticks and clipboard notifications while they wait, on the same thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/SharedText.h"
#include "shell/WinConst.h"

namespace kestrio {

class CWnd;
class CDialog;
struct Menu;

// An opaque window, compared by value; 0 is none. Windows of other programs too.
using WindowHandle = std::uintptr_t;
inline constexpr WindowHandle kNoWindow = 0;

// A clipboard data handle; 0 is a null handle.
using ClipboardHandle = std::uintptr_t;

// Seconds since 1970-01-01 00:00 UTC.
using TimeT = std::int64_t;

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct WindowPlacement {
    uint32_t length = 44;
    uint32_t flags = 0;
    uint32_t showCmd = Sw::ShowNormal;
    Point minPosition{-1, -1};
    Point maxPosition{-1, -1};
    Rect normalPosition;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The tray icon record, in the desktop's portable form: the same fields as the shell's
// notification-icon record, with the text limits kept by the core.
struct NotifyIconData {
    uint32_t cbSize = 952;
    WindowHandle hWnd = kNoWindow;
    uint32_t uID = 0;
    uint32_t uFlags = 0;
    uint32_t uCallbackMessage = 0;
    int hIcon = 0;          // icon resource number
    std::u16string szTip;   // at most 127 characters
    std::u16string szInfo;  // at most 255 characters
    uint32_t uTimeout = 0;
    std::u16string szInfoTitle;  // at most 63 characters
    uint32_t dwInfoFlags = 0;
};

// The template of a window or dialog: see res/Resources.h.
struct DialogTemplate;

class Platform {
public:
    virtual ~Platform() = default;

    // ---- Clipboard -------------------------------------------------------------------
    // Opens the shared clipboard for this program; false while another program holds it.
    virtual bool OpenClipboard(WindowHandle owner) = 0;
    // Closes it; harmless when it is not open.
    virtual bool CloseClipboard() = 0;
    virtual bool EmptyClipboard() = 0;
    virtual bool IsClipboardFormatAvailable(uint32_t format) = 0;
    // A data handle for the format, or 0.
    virtual ClipboardHandle GetClipboardData(uint32_t format) = 0;
    // The size in bytes of the block behind a handle as the desktop holds it (for CF_TEXT:
    // the text in the desktop's own encoding), so that a block too big to take is known
    // before it is locked; 0 for no block.
    virtual size_t GlobalSize(ClipboardHandle handle) = 0;
    // The text behind a CF_TEXT handle, in the desktop's encoding and shared rather than
    // copied wherever the desktop lets the program keep its buffer; it stays valid after
    // GlobalUnlock and CloseClipboard for as long as it is kept. Nothing when the block
    // cannot be locked.
    virtual std::optional<SharedText> GlobalLock(ClipboardHandle handle) = 0;
    virtual void GlobalUnlock(ClipboardHandle handle) = 0;
    // The number of files behind a CF_HDROP handle.
    virtual uint32_t DragQueryFileCount(ClipboardHandle drop) = 0;
    // File `index` of a CF_HDROP handle, cut to `capacity` - 1 characters as the platform's
    // fixed buffer would.
    virtual std::u16string DragQueryFile(ClipboardHandle drop, uint32_t index,
                                         uint32_t capacity) = 0;
    // The format after `format` (0 starts), 0 after the last.
    virtual uint32_t EnumClipboardFormats(uint32_t format) = 0;
    // Hands a text to the open clipboard as CF_TEXT, whole (a zero character is part of it).
    // The desktop keeps the same buffer, not a copy, where its clipboard can serve from it.
    virtual bool SetClipboardData(uint32_t format, SharedText text) = 0;
    // Whether the clipboard's text ends at its first zero character, as a C string does (the
    // Windows clipboard): there a text holding one reaches the programs that paste it only up
    // to there, and GlobalLock gives the text up to there. On the X desktop and under Wayland a
    // zero is a character like any other.
    virtual bool ClipboardTextEndsAtZero() const = 0;

    // ---- Clipboard viewer chain --------------------------------------------------------
    // Makes `window` the head of the chain; returns the previous head or 0.
    virtual WindowHandle SetClipboardViewer(WindowHandle window) = 0;
    // Takes `window` out of the chain, naming the member after it.
    virtual bool ChangeClipboardChain(WindowHandle window, WindowHandle next) = 0;

    // ---- Messages ----------------------------------------------------------------------
    // Synchronous: the target has handled the message when this returns.
    virtual intptr_t SendMessage(WindowHandle to, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) = 0;
    // Queued: handled after the current message.
    virtual bool PostMessage(WindowHandle to, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) = 0;
    // The desktop's default handling of the message being delivered to `window`.
    virtual intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) = 0;

    // ---- Dialogs and windows -----------------------------------------------------------
    // Creates a modeless window from a template, binds `dialog` to it (dialog.m_hWnd), sends
    // it the dialog's initialisation and returns its handle. Visible only when the
    // template says so.
    virtual WindowHandle CreateDialogWindow(CDialog& dialog, const DialogTemplate& tmpl,
                                            WindowHandle parent) = 0;
    // Creates a dialog from a template, initialises it and runs it modally until EndDialog;
    // then destroys it (the dialog receives WM_DESTROY) and returns the EndDialog result,
    // or -1 when it could not be created.
    virtual int DoModal(CDialog& dialog, const DialogTemplate& tmpl, WindowHandle owner) = 0;
    virtual void EndDialog(WindowHandle dialog, int result) = 0;
    // Routes the messages of a dialog's control to `wnd` first (a subclassed control).
    virtual void SubclassDlgItem(CWnd& wnd, int controlId, WindowHandle dialog) = 0;
    virtual WindowHandle GetDlgItem(WindowHandle dialog, int controlId) = 0;

    // A window's title or a control's text. The main window's edit control shows the text
    // it is given without a copy of its own where the desktop allows, and until the user
    // edits it GetWindowText gives back that same buffer.
    virtual void SetWindowText(WindowHandle window, const SharedText& text) = 0;
    virtual SharedText GetWindowText(WindowHandle window) = 0;
    // A rule the text of an edit control keeps while the user edits it: a change the rule
    // refuses (typed, pasted, cut or undone) is not made, and the control tells its dialog
    // instead (EN_MAXTEXT), as an edit control does at its length limit. The rule is given
    // a way to make the text the change would leave, so that it costs nothing where it
    // does not apply. An empty rule allows every change; SetWindowText is never refused.
    using EditTextRule = std::function<bool(const std::function<std::u16string()>& changed)>;
    virtual void SetEditTextRule(WindowHandle edit, EditTextRule rule) = 0;
    virtual void ModifyStyleEx(WindowHandle window, uint32_t remove, uint32_t add) = 0;
    virtual void SetIcon(WindowHandle window, int iconId, bool big) = 0;
    virtual bool SetLayeredWindowAttributes(WindowHandle window, uint32_t colorKey, uint8_t alpha,
                                            uint32_t flags) = 0;
    // Always places the window at the top of the topmost band.
    virtual bool SetWindowPosTopmost(WindowHandle window, int x, int y, int cx, int cy,
                                     uint32_t flags) = 0;
    virtual WindowPlacement GetWindowPlacement(WindowHandle window) = 0;
    virtual bool SetWindowPlacement(WindowHandle window, const WindowPlacement& placement) = 0;
    virtual bool MoveWindow(WindowHandle window, int x, int y, int width, int height,
                            bool repaint) = 0;
    virtual bool ShowWindow(WindowHandle window, int command) = 0;
    virtual bool InvalidateRect(WindowHandle window, bool erase) = 0;
    virtual Rect GetClientRect(WindowHandle window) = 0;
    virtual bool IsIconic(WindowHandle window) = 0;
    virtual void DrawIcon(WindowHandle window, int x, int y, int iconId) = 0;

    // ---- Focus, input, screen ----------------------------------------------------------
    virtual WindowHandle GetForegroundWindow() = 0;
    virtual WindowHandle GetActiveWindow() = 0;
    virtual WindowHandle GetFocus() = 0;
    virtual bool SetForegroundWindow(WindowHandle window) = 0;
    // Nonzero when the key is down or was pressed since the last query.
    virtual int16_t GetAsyncKeyState(uint32_t virtualKey) = 0;
    virtual Point GetCursorPos() = 0;
    virtual int GetSystemMetrics(int index) = 0;
    virtual void SetCapture(WindowHandle window) = 0;
    virtual void ReleaseCapture() = 0;
    virtual void SetCursor(Cursor cursor) = 0;

    // ---- Timers and hot keys -----------------------------------------------------------
    // WM_TIMER every `elapseMs`; the same id again restarts the period.
    virtual bool SetTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs) = 0;
    // The program's word that, until something happens, the next firings of the timer
    // would do nothing but count down, and this for `maxMs` at most. A desktop that can
    // tell when something happens (input anywhere, a message, a clipboard or focus change)
    // may skip those firings and let the process sleep; the first event, or `maxMs`, puts
    // the timer back on its period, so the next firing comes when it would have come.
    // With `untilScreensChange` the program adds that the firings after `maxMs` would do
    // nothing either until something happens, a change of the screens included: its check
    // that the window is on the screen has just found it there, and only a message or a
    // new screen layout can change that. A desktop that also wakes the program when the
    // screens change may then hold the timer past `maxMs`, until the first event.
    // Ignoring the word is always correct.
    virtual void HoldTimer(WindowHandle /*window*/, uintptr_t /*id*/, uint32_t /*maxMs*/,
                           bool /*untilScreensChange*/) {}
    // How many whole periods of the timer were skipped since the last call, past `maxMs`
    // too when the desktop held it that long.
    virtual uint32_t TakeHeldTicks(WindowHandle /*window*/, uintptr_t /*id*/) { return 0; }
    // False when the keystroke is taken, by this program or another.
    virtual bool RegisterHotKey(WindowHandle window, int id, uint32_t modifiers,
                                uint32_t virtualKey) = 0;
    virtual bool UnregisterHotKey(WindowHandle window, int id) = 0;

    // ---- Dialog controls ---------------------------------------------------------------
    virtual void SetTrackbarRange(WindowHandle control, int minimum, int maximum, bool redraw) = 0;
    virtual void SetTrackbarPos(WindowHandle control, int position) = 0;
    virtual int GetTrackbarPos(WindowHandle control) = 0;
    virtual void SetCheck(WindowHandle control, int state) = 0;
    virtual int GetCheck(WindowHandle control) = 0;
    // The hot-key control's word: virtual-key code in the low byte, HOTKEYF_* above.
    virtual void SetHotKey(WindowHandle control, uint32_t word) = 0;
    virtual uint32_t GetHotKey(WindowHandle control) = 0;
    virtual void ListResetContent(WindowHandle list) = 0;
    virtual int ListAddString(WindowHandle list, const std::u16string& row) = 0;
    virtual int ListSetCurSel(WindowHandle list, int index) = 0;
    virtual int ListSetTopIndex(WindowHandle list, int index) = 0;
    virtual int ListGetItemHeight(WindowHandle list) = 0;

    // ---- Shell ---------------------------------------------------------------------------
    virtual bool Shell_NotifyIcon(uint32_t operation, const NotifyIconData& data) = 0;
    // Runs the popup modally at a screen point. While it is open the owner receives
    // WM_MENUSELECT for each item under the cursor, and once more with flags 0xFFFF and no
    // menu when it closes; a chosen command is posted to the owner as WM_COMMAND.
    virtual bool TrackPopupMenu(const Menu& popup, uint32_t flags, Point screenPoint,
                                WindowHandle owner) = 0;
    virtual int MessageBox(WindowHandle owner, const std::u16string& text,
                           const std::u16string& caption, uint32_t type) = 0;

    // ---- Text, time, files, traces -----------------------------------------------------
    // The desktop's 8-bit code page, both ways: the clipboard's CF_TEXT and the data file's
    // texts cross it. The real desktops (X11, Win32) use UTF-8 and lose nothing: bytes that
    // are not UTF-8 come back as they were (shell/Text.h). Only the simulated desktop's
    // code page is lossy, on purpose, as a Windows ANSI code page is: a character it lacks
    // becomes its default character.
    virtual std::string WideCharToMultiByte(const std::u16string& text) = 0;
    virtual std::u16string MultiByteToWideChar(const std::string& bytes) = 0;
    virtual TimeT Now() = 0;
    // Local time formatted with strftime's pattern; nothing when it cannot be converted.
    virtual std::optional<std::u16string> FormatLocalTime(TimeT time, const char* pattern) = 0;
    // A file of the working directory, whole; nothing when it cannot be opened.
    virtual std::optional<std::string> ReadFile(const std::string& name) = 0;
    // True when something exists at this name of the working directory, readable or not.
    virtual bool FileExists(const std::string& name) = 0;
    // Replaces a file of the working directory with `bytes` as one step: either the old
    // file stays whole or the new one is there whole, whatever happens meanwhile. False
    // when it could not be written completely; the old file is then untouched.
    virtual bool ReplaceFile(const std::string& name, const std::string& bytes) = 0;
    // A debug trace line with its source position.
    virtual void Trace(const char* file, int line, const std::string& text) = 0;
};

}  // namespace kestrio
