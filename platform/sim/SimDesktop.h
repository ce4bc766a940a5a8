// A small, complete desktop in memory, for tests. Not a set of mocks: a clipboard that
// other programs own and can hold open, a viewer chain with foreign members that pass
// messages on, windows with styles, opacity, z-order, placement, activation and focus, a
// cursor and key states, screens, a hot-key table that refuses duplicates, a tray with
// balloons, menus and dialogs that a test answers, message boxes a test reads, files, and
// a virtual clock that fires timers.
//
// A test drives it step by step: start the program's main window, act as the user or as
// another program, let time pass, look at what the user would see, end the program. The
// desktop knows the program only through the platform interface and its window objects;
// the tests' session (tests/core/SimSession.h) builds and holds the controller.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "res/Resources.h"
#include "shell/Platform.h"
#include "shell/Wnd.h"

namespace kestrio::sim {

// What the user does with a popup menu while it is open.
struct MenuAnswer {
    std::vector<uint32_t> hovered;  // items passed over, each reported as WM_MENUSELECT
    uint32_t command = 0;           // the item chosen; 0 closes the menu without a choice
    bool escape = false;            // closed with the Escape key
};

struct SimControl {
    WindowHandle handle = kNoWindow;
    int id = -1;
    ControlKind kind = ControlKind::Static;
    uint32_t style = 0;  // from the template
    SharedText text;
    // An edit control's rule for what the user types (SetEditTextRule).
    Platform::EditTextRule rule;
    // In the parent's client pixels. Templates are realised with one fixed conversion of
    // dialog units: x * 3 / 2 and y * 13 / 8. A top-level window has no frame here, so its
    // client area is its whole placement rectangle.
    Rect rect;
    bool visible = true;
    int trackMin = 0, trackMax = 100, trackPos = 0;
    int check = 0;
    uint32_t hotKeyWord = 0;
    std::vector<std::u16string> rows;
    int curSel = -1;
    int topIndex = 0;
};

struct SimWindow {
    WindowHandle handle = kNoWindow;
    std::string program;  // "kestrio" for the program's own windows
    CWnd* wnd = nullptr;  // the bound window object, for the program's windows
    WindowHandle parent = kNoWindow;
    int templateId = 0;
    std::u16string title;
    uint32_t exStyle = 0;
    bool layered() const { return exStyle & ExStyle::Layered; }
    std::optional<uint8_t> alpha;  // last opacity applied while layered
    bool visible = false;
    bool topmost = false;
    bool iconic = false;
    WindowPlacement placement;
    std::map<int, SimControl> controls;  // by control id
    int invalidations = 0;
    int iconBig = 0, iconSmall = 0;
    bool destroyed = false;
    // A modal dialog's result once EndDialog was called.
    std::optional<int> endResult;
};

class SimDesktop : public Platform {
public:
    SimDesktop();
    ~SimDesktop() override;

    // ---- The program ---------------------------------------------------------------------
    // Creates the program's main window (template 102) for `dialog` as the program's modal
    // run would, running its start-up. Then, as a fresh modal dialog, the window is
    // foreground and active (it hears WM_ACTIVATE WA_ACTIVE) with the focus on its edit
    // control. The caller keeps the dialog alive until the desktop no longer calls it.
    void StartMainDialog(CDialog& dialog);
    // The main window's dialog: the one StartMainDialog was given, or the one a modal run of
    // template 102 is showing; nullptr when there is none.
    CDialog* MainDialog() const;
    bool Running() const;
    // Delivers what has been posted, as the main window's modal loop would.
    void DeliverPosted();
    // The member after the main window in the viewer chain, as the program keeps it (the
    // desktop cannot see it); set by whoever runs the program, read by ChainOrder.
    std::function<WindowHandle()> mainWindowNextViewer;
    // Runs whatever a modal run of the main window does inside DoModal (used when the
    // program is started through CKestrioApp::InitInstance): called after start-up.
    std::function<void(SimDesktop&)> mainLoop;

    // ---- Time ------------------------------------------------------------------------------
    // Lets `ms` milliseconds pass, firing every timer due meanwhile in order.
    void Advance(uint32_t ms);
    // Lets time pass up to and including the next `count` firings of the program's timer.
    void Tick(int count = 1);
    int64_t ElapsedMs() const { return clockMs; }
    // Honour the program's HoldTimer: a held timer skips its firings until the desktop next
    // delivers anything (a message, a key, a cursor move, a clipboard or focus change, any
    // user action below, a window moved, the screens below changed) or its hold runs out,
    // and then goes on on its period, reporting the skipped periods through TakeHeldTicks;
    // a hold the program lets run until the screens change has no limit. Off by default:
    // tests that count the platform calls of every tick see each tick as before.
    bool holdIdleTicks = false;
    // Firings of the program's timers skipped by holds so far, in a hold still going too.
    int64_t HeldTicksSkipped() const;
    // The wall clock: seconds since 1970 at ElapsedMs() 0, and the local time's offset.
    TimeT epoch = 1797429900;  // 2026-12-16 14:05:00 UTC
    int32_t localOffsetSeconds = 0;

    // ---- Other programs on the clipboard --------------------------------------------------
    // Another program puts text on the clipboard (as CF_TEXT through the code page, and as
    // CF_UNICODETEXT) and the viewer chain is told.
    void CopyText(const std::u16string& text);
    // The same with raw 8-bit CF_TEXT bytes only (no terminating zero needed).
    void CopyBytes(const std::string& bytes);
    void CopyFiles(const std::vector<std::u16string>& paths);
    void CopyTextAndFiles(const std::u16string& text, const std::vector<std::u16string>& paths);
    // Only formats the program cannot read (e.g. 2 bitmap, 49161 a registered format).
    void CopyFormats(const std::vector<uint32_t>& formats);
    // Another program opens the clipboard and keeps it open until ReleaseClipboard().
    void HoldClipboard();
    void ReleaseClipboard();
    // The next CF_TEXT GetClipboardData gives a null handle / the next lock fails.
    bool nullTextHandle = false;
    bool failTextLock = false;
    // What a paste would get now: CF_TEXT through the code page.
    std::optional<std::u16string> ClipboardText() const;
    std::optional<std::string> ClipboardBytes() const;
    // Which program (window) last wrote the clipboard.
    WindowHandle ClipboardOwner() const;
    std::vector<uint32_t> ClipboardFormats() const;

    // ---- The viewer chain --------------------------------------------------------------------
    // Another program's viewer joins at the head of the chain.
    WindowHandle AddForeignViewer();
    // A foreign viewer leaves the chain the proper way (the chain is told).
    void RemoveForeignViewer(WindowHandle viewer);
    // The chain from its head, as each member knows its next.
    std::vector<WindowHandle> ChainOrder() const;
    WindowHandle ChainHead() const { return chainHead; }
    int DrawClipboardReceived(WindowHandle viewer) const;
    struct ChangeCbChainMessage {
        WindowHandle leaving;
        WindowHandle following;
    };
    std::vector<ChangeCbChainMessage> ChangeCbChainReceived(WindowHandle viewer) const;
    // A foreign viewer's next member, as it keeps it.
    WindowHandle ForeignNext(WindowHandle viewer) const;

    // ---- Windows, focus and input -------------------------------------------------------------
    // Another program's top-level window.
    WindowHandle CreateForeignWindow(const std::string& program);
    // The user brings a window forward: it becomes foreground and active; a program
    // window that loses the activation receives WM_ACTIVATE WA_INACTIVE, one that gains it
    // WA_ACTIVE (WA_CLICKACTIVE when `byClick`) and the focus goes to its first control.
    void Activate(WindowHandle window, bool byClick = false);
    // Moves the keyboard focus without changing the activation.
    void SetFocusTo(WindowHandle window);
    // GetActiveWindow and GetFocus answer per program, as on the real desktop: while another
    // program's window is active they give the program none.
    WindowHandle MainWindow() const;
    WindowHandle EditControl() const;
    WindowHandle ListWindow() const;
    WindowHandle ListBoxControl() const;
    const SimWindow& Window(WindowHandle window) const;
    SimWindow& MutableWindow(WindowHandle window);
    const SimControl& Control(WindowHandle control) const;
    SimControl& MutableControl(WindowHandle control);
    // The top-level windows from top to bottom.
    std::vector<WindowHandle> ZOrder() const;

    // Keys: the state GetAsyncKeyState reads (with its pressed-since-last-query bit).
    void KeyDown(uint32_t vk);
    void KeyUp(uint32_t vk);
    bool IsKeyDown(uint32_t vk) const;
    // A key press that reaches the focused window: pre-translated by the program's dialog,
    // then, if not consumed, handled as a dialog does (Escape presses Cancel, Enter the
    // focused push button, else the default one, else OK, unless the focus is on an edit
    // control that wants Enter) or else by the control.
    // The key also reads as pressed-since-last-query afterwards. True when the program's
    // pre-translation consumed it.
    bool PressKey(uint32_t vk);
    // The user types into the edit control that has the focus: its text becomes `text`
    // and the control tells its dialog (EN_CHANGE), unless the control's rule refuses the
    // text: then it stays as it was and the dialog hears EN_MAXTEXT.
    void TypeText(const std::u16string& text);
    // A registered hot key is pressed wherever the focus is; false when none matches.
    bool PressHotKey(uint32_t modifiers, uint32_t vk);
    // Another program takes a keystroke.
    void TakeHotKey(uint32_t modifiers, uint32_t vk);
    struct HotKeyRegistration {
        WindowHandle window;
        int id;
        uint32_t modifiers;
        uint32_t vk;
    };
    std::vector<HotKeyRegistration> HotKeysOf(WindowHandle window) const;

    // The mouse. Button presses on the main window reach it only where it takes mouse input
    // (not WS_EX_TRANSPARENT); they return false otherwise.
    void MoveCursor(Point screenPoint);
    bool LeftButtonDown();
    void LeftButtonUp();
    bool RightClickMainWindow();
    bool RightClickEditControl();
    std::optional<WindowHandle> CaptureWindow() const;
    Cursor CurrentCursor() const { return cursor; }
    // The user resizes the main window by its border: its client area becomes cx × cy.
    void ResizeMainWindow(int cx, int cy);

    // Screens.
    Rect primaryScreen{0, 0, 1024, 768};
    Rect virtualScreen{0, 0, 1024, 768};

    // ---- Tray, menus, dialogs, message boxes -------------------------------------------------
    bool TrayIconShown() const { return trayIcon.has_value(); }
    const NotifyIconData& TrayIcon() const;
    // The balloon the user sees now; empty when none.
    std::u16string Balloon() const { return balloon; }
    std::vector<uint32_t> trayOperations;  // NIM_* of every Shell_NotifyIcon call
    // Clicks on the tray icon (WM_LBUTTONDOWN, WM_RBUTTONDOWN, ...).
    void ClickTray(uint32_t mouseMessage);

    // Answers each popup menu; by default it is closed with no choice.
    std::function<MenuAnswer(const Menu&, Point)> menuAnswer;
    std::optional<Menu> lastMenu;
    Point lastMenuPoint;
    int menusTracked = 0;

    // Answers each modal dialog: acts on its controls (below) and ends it, normally with
    // PressButton(dialog, IDOK or IDCANCEL). A dialog it leaves open ends with IDCANCEL.
    std::function<void(SimDesktop&, WindowHandle dialog)> dialogAnswer;
    void SetTrackbar(WindowHandle dialog, int id, int position);
    // The user clicks a check box: it toggles, then the dialog hears BN_CLICKED.
    void ClickCheckBox(WindowHandle dialog, int id);
    void SetHotKeyControl(WindowHandle dialog, int id, uint32_t word);
    void SetEditByUser(WindowHandle dialog, int id, const std::u16string& text);
    void PressButton(WindowHandle dialog, int id);
    SimControl& DialogControl(WindowHandle dialog, int id);

    struct MessageBoxRecord {
        WindowHandle owner;
        std::u16string text;
        std::u16string caption;
    };
    std::vector<MessageBoxRecord> messageBoxes;
    // Runs inside each message box's modal loop (for instance to let time pass).
    std::function<void(SimDesktop&)> inMessageBox;

    // ---- Files and traces ---------------------------------------------------------------------
    std::map<std::string, std::string> files;  // the working directory
    // Files that are there but cannot be read (no permission for the user, a folder, ...);
    // their bytes stay in `files`, where a test sees whether they were replaced.
    std::set<std::string> unreadableFiles;
    // Opening a file for writing fails / a write stops after this many bytes (a full disk).
    bool failFileOpen = false;
    std::optional<size_t> diskSpace;
    std::vector<std::string> traces;
    // Every platform operation called, by name, in order (for tests of what a step does).
    std::vector<std::string> calls;
    // Traces containing `needle`, in order.
    std::vector<std::string> TracesContaining(const std::string& needle) const;

    // ---- The code page -------------------------------------------------------------------------
    // A single-byte code page: ASCII, and 0xA0..0xFF as Latin-1. Anything else becomes the
    // default character '?'.
    static constexpr char kDefaultChar = '?';

    // ---- Platform
    // --------------------------------------------------------------------------------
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
    bool FileExists(const std::string& name) override;
    bool ReplaceFile(const std::string& name, const std::string& bytes) override;
    void Trace(const char* file, int line, const std::string& text) override;

    int listItemHeight = 13;
    // Icons the program drew (DrawIcon), in order.
    struct DrawnIcon {
        WindowHandle window;
        int x;
        int y;
        int iconId;
    };
    std::vector<DrawnIcon> drawnIcons;
    // Chain messages that a broken (circular) viewer chain would have sent round forever; the
    // desktop cuts such a message where it comes back to a window that is still handling it.
    int DroppedChainMessages() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int64_t clockMs = 0;
    int64_t heldTicksSkipped = 0;
    WindowHandle chainHead = kNoWindow;
    std::optional<NotifyIconData> trayIcon;
    std::u16string balloon;
    Cursor cursor = Cursor::Arrow;
};

}  // namespace kestrio::sim
