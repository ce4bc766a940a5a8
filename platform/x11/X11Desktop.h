// The Linux desktop: Platform on Qt 6 Widgets and xcb.
//
// Qt gives the windows, dialogs, menus, the tray icon and the event loop; the backend's
// own xcb connection gives what Qt does not cover: the CLIPBOARD selection and its change
// notifications (XFixes), global key grabs, the key and pointer state, and the active
// window of other programs. Every event of a program window reaches the bound CWnd's
// WindowProc as the message the core expects.
//
// Handles: the program's windows and controls get handles of their own, above the range
// of X window ids; other programs' windows are named by their X window id.
#pragma once

#include <QColor>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "X11Clipboard.h"
#include "X11Keyboard.h"
#include "XConnection.h"
#include "imitation/TimerHold.h"
#include "res/Resources.h"
#include "shell/Platform.h"
#include "shell/Wnd.h"

class QEventLoop;
class QMenu;
class QMessageBox;
class QTimer;
class QWidget;

namespace kestrio::x11 {

class TopWidget;

// A session's own way to show the program's frameless windows, where the X server's
// cannot give what they need (see platform/wayland).
class WindowPresenter {
public:
    virtual ~WindowPresenter() = default;
    // The window's styles, opacity or visibility changed.
    virtual void Changed(WindowHandle window) = 0;
    // The program placed the window at `rect`.
    virtual void Placed(WindowHandle window, const QRect& rect) = 0;
    // The program asks for the window in the foreground; true when the presenter sees to it.
    virtual bool Activate(WindowHandle window) = 0;
    virtual void Destroyed(WindowHandle window) = 0;
    // The window's X window is off the screen, shown some other way: it cannot have the
    // keyboard, whatever Qt last heard of the X focus.
    virtual bool OffScreen(WindowHandle window) const = 0;
    // Where the program keeps the window, when the presenter shows it there whatever the
    // window manager does with its X window (which it may center as it maps it): then that
    // rectangle, not the X window's, is the window's place.
    virtual std::optional<QRect> KeptRect(WindowHandle window) const = 0;
};

// What a presenter reads of one of the program's top-level windows.
struct TopView {
    QWidget* top = nullptr;
    uint32_t exStyle = 0;
    std::optional<uint8_t> alpha;
    std::string role;  // "main", "list", ...
    bool framed = false;
};

// A desktop's own global shortcuts, in place of key grabs on the X server.
class HotKeyService {
public:
    virtual ~HotKeyService() = default;
    // False when the keystroke cannot be had.
    virtual bool Register(WindowHandle window, int id, uint32_t modifiers, uint32_t vk) = 0;
    virtual bool Unregister(WindowHandle window, int id) = 0;
};
class ClientWidget;
class TrayIcon;
class X11Desktop;

struct WindowRec;

struct ControlRec {
    WindowHandle handle = kNoWindow;
    int id = -1;
    ControlKind kind = ControlKind::Static;
    uint32_t style = 0;
    QWidget* widget = nullptr;
    WindowRec* window = nullptr;
    CWnd* subclass = nullptr;
};

struct WindowRec {
    WindowHandle handle = kNoWindow;
    CDialog* dialog = nullptr;
    const DialogTemplate* tmpl = nullptr;
    WindowHandle owner = kNoWindow;
    TopWidget* top = nullptr;
    ClientWidget* client = nullptr;
    int border = 0;  // the sizing border around the client area, in pixels
    uint32_t exStyle = 0;
    std::optional<uint8_t> alpha;
    std::vector<std::unique_ptr<ControlRec>> controls;
    QEventLoop* loop = nullptr;
    std::optional<int> endResult;
    QSize lastClientSize{-1, -1};
    std::string role;
    // The _NET_WM_STATE atoms the program asks for (above, skip task bar, skip pager).
    std::set<uint32_t> netStates;
};

// A window's timer. While held (HoldTimer) its QTimer is stopped and a single shot bounds
// the sleep, unless the hold lasts until the screens change; whatever the event loop next
// wakes for puts it back on its period.
struct TimerRec {
    TimerRec();
    ~TimerRec();
    TimerRec(const TimerRec&) = delete;
    TimerRec& operator=(const TimerRec&) = delete;

    std::unique_ptr<QTimer> timer;
    std::unique_ptr<QTimer> holdLimit;
    int periodMs = 0;
    imitation::TimerHold hold;
    bool sleptSinceHold = false;  // the event loop has waited since the hold began
    int64_t holdEndsMs = 0;       // the hold's limit on the monotonic clock, if any
};

// How dialog units become pixels for a font's average character width and height.
int DialogUnitsToPixelsX(int units, int baseX);
int DialogUnitsToPixelsY(int units, int baseY);

class X11Desktop final : public Platform {
public:
    // Null when no X display can be opened.
    static std::unique_ptr<X11Desktop> Create();
    ~X11Desktop() override;

    // Closes the program as "Exit" does: open menus, message boxes and dialogs end first,
    // then the main window receives WM_CLOSE. Safe to call at any time, also before the
    // main window exists.
    void RequestClose();
    // The X display is gone (its server died, or the session ended with it) and the process
    // is ending: the main window hears that the session ends (WM_ENDSESSION), so that what
    // the shut-down would keep is saved, while every service that would need the display
    // answers without it (a message box goes to standard error). Does nothing before the
    // main window exists, and only once. Meant for the process's exit (see main.cpp).
    void SaveForLostDisplay();

    XConnection& Connection() { return *x; }
    X11Clipboard& ClipboardImpl() { return *clipboard; }
    X11Keyboard& Keyboard() { return *keyboard; }
    // The X window id behind one of the program's windows; 0 for none.
    uint32_t NativeWindow(WindowHandle window);
    // Handles what has arrived on the X connection (the event loop does this by itself).
    void ProcessXEvents();
    // The program's main window (the first one run modally); kNoWindow before it exists.
    WindowHandle MainWindow() const { return mainWindow; }

    // A Wayland session's own services in place of the X server's (see platform/wayland):
    // the clipboard calls go to `service`, which tells of a change by AnnounceClipboardChange.
    void UseClipboard(ClipboardService& service);
    void AnnounceClipboardChange();
    // Hot keys are registered with `service` instead of grabbed, and fire through
    // DeliverHotKey. Keys that the X server cannot see read as `keyState` says, in
    // GetAsyncKeyState's form (0x8000 down, 1 pressed since the last query), added to what
    // the server says; the source tells of a change with KeyStateChanged.
    void UseHotKeys(HotKeyService& service);
    void DeliverHotKey(WindowHandle window, int id, uint32_t modifiers, uint32_t vk);
    void SetKeyStateSource(std::function<int16_t(uint32_t vk)> keyState);
    void KeyStateChanged();
    // Whether the X server has the key down, without taking its "pressed since" bit.
    bool ServerKeyDown(uint32_t vk);
    void UsePresenter(WindowPresenter& presenter);
    // Asks the window manager to give one of the program's X windows the focus, as the
    // user's own request.
    void AskForActivation(uint32_t xid);
    // The tray icon offers the popup menu's entries itself (a StatusNotifierItem's exported
    // menu), kept in step with the history and the groups, for trays that show only that.
    void ExportTrayMenu();
    std::optional<TopView> ViewOf(WindowHandle window) const;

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
    bool ClipboardTextEndsAtZero() const override { return false; }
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

private:
    friend class TopWidget;
    friend class ClientWidget;
    friend class Bridge;
    friend class TrayIcon;

    explicit X11Desktop(std::unique_ptr<XConnection> connection);

    // Messages.
    CWnd* BoundWnd(WindowHandle handle);
    intptr_t Deliver(WindowHandle to, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Delivers a message that stands for a Qt event; true when the core asked for the
    // default handling (CWnd::Default), so the widget should handle the event itself.
    bool DeliverNative(WindowHandle to, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void DeliverPosted(WindowHandle to, uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool FilterEvent(QObject* object, QEvent* event);
    bool FilterKey(QWidget* widget, QEvent* event);
    void HandleXEvent(const xcb_generic_event_t& event);
    // Runs the clipboard's stall watch while it reads an offer, and only then.
    void WatchClipboardRead();
    // The X CLIPBOARD selection is the program's clipboard (not so beside data-control).
    bool XSelectionIsClipboard() const;
    void ReadActiveWindow();

    // Windows.
    WindowRec* BuildWindow(CDialog& dialog, const DialogTemplate& tmpl, WindowHandle owner);
    void CreateControl(WindowRec& rec, const ControlTemplate& control);
    void DestroyWindowRec(WindowRec* rec);
    void InitDialog(WindowRec& rec);
    WindowRec* FindWindow(WindowHandle handle) const;
    ControlRec* FindControl(WindowHandle handle) const;
    WindowRec* WindowOfWidget(const QWidget* widget) const;
    // The program's window that has the keyboard, as Qt knows it and the screen allows.
    QWidget* ActiveTop() const;
    ControlRec* ControlOfWidget(const QWidget* widget) const;
    QWidget* WidgetOf(WindowHandle handle) const;
    void LayoutClient(WindowRec& rec, bool notify);
    void SetWindowRect(WindowRec& rec, const QRect& rect);
    void ApplyExStyle(WindowRec& rec, uint32_t before);
    void SetNetWmState(WindowRec& rec, uint32_t atom, bool on);
    void WriteNetWmState(WindowRec& rec);
    void ShowTop(WindowRec& rec, bool activate);
    void SetInputTransparent(WindowRec& rec, bool transparent);
    void SetOpacityProperty(WindowRec& rec);
    void RefreshControlColors(WindowRec& rec);
    std::optional<QColor> CtlColor(WindowRec& rec, WindowHandle control, kestrio::CtlColor type);
    void PaintBackground(WindowRec& rec, QWidget* widget);
    void DialogKey(WindowRec& rec, int key);
    void SetWindowClass(QWidget* widget, const std::string& role);
    void SetTextProperty(QWidget* widget, const std::u16string& text);
    xcb_connection_t* QtConnection() const;

    // Input state, asked of the server at most once per delivered event.
    void EnsureInputState();
    // Asks the server for word of all input, wherever the focus is (XInput 2 raw events).
    void SelectRawInput();

    // Timers.
    void ResumeTimer(TimerRec& rec);
    void ResumeHeldTimers();

    std::unique_ptr<XConnection> x;
    std::unique_ptr<X11Clipboard> clipboard;
    ClipboardService* clipboardService = nullptr;  // the X selection unless a session says
    HotKeyService* hotKeys = nullptr;              // key grabs unless a session says
    WindowPresenter* presenter = nullptr;          // X windows as they are unless one says
    std::function<int16_t(uint32_t vk)> keyStateElsewhere;
    std::unique_ptr<X11Keyboard> keyboard;
    std::unique_ptr<QObject> bridge;
    std::unique_ptr<TrayIcon> tray;

    WindowHandle nextHandle;
    std::map<WindowHandle, std::unique_ptr<WindowRec>> windows;
    std::map<WindowHandle, ControlRec*> controls;
    std::vector<WindowRec*> modalStack;
    WindowHandle mainWindow = kNoWindow;
    bool closeRequested = false;
    bool displayGone = false;
    std::vector<QPointer<QMessageBox>> messageBoxes;
    int menusOpen = 0;
    // The last of the program's windows asked into the foreground, and until when a popup
    // menu it opens waits for the keyboard to come to it.
    WindowHandle foregroundAsked = kNoWindow;
    QDeadlineTimer foregroundWait;
    void WaitForForeground(WindowHandle window);
    // The tray's own copy of the popup menu.
    std::unique_ptr<QMenu> trayMenu;
    std::string trayMenuKey;  // what the tray's copy shows
    void RefreshTrayMenu();

    struct NativeContext {
        WindowHandle handle;
        uint32_t message;
        bool passThrough = false;
    };
    std::vector<NativeContext*> nativeStack;
    bool rightPressTaken = false;
    bool destroying = false;

    std::map<std::pair<WindowHandle, uintptr_t>, std::unique_ptr<TimerRec>> timers;
    WindowHandle viewer = kNoWindow;
    std::unique_ptr<QTimer> clipboardWatch;
    WindowHandle clipboardOwner = kNoWindow;
    xcb_window_t activeWindow = 0;
    bool hasWindowManager = false;

    // With raw input the server tells of every key, button and cursor move, so the input
    // state is asked again only after such news; without it, after every wait of the loop.
    bool rawInput = false;
    uint8_t xinputOpcode = 0;
    uint64_t inputEpoch = 1;
    uint64_t inputStateEpoch = 0;
    Point cursor;
    uint16_t pointerMask = 0;
    std::array<uint8_t, 32> keymap{};
};

}  // namespace kestrio::x11
