// Construction, messages, the X event pump, input state, focus, timers, hot keys, text,
// time, files and traces. Windows are in X11Windows.cpp, their styles in X11Styles.cpp,
// dialog keys and controls in X11DialogControls.cpp; the clipboard, tray, menus and message
// boxes in X11Shell.cpp.
#include "X11Desktop.h"

#include <qguiapplication_platform.h>
#include <xcb/xinput.h>
#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "KeyTable.h"
#include "Widgets.h"
#include "shell/Text.h"

#ifdef KESTRIO_HAVE_POSIX
#include "AtomicFile.h"
#endif

namespace kestrio::x11 {

namespace {

constexpr QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::User + 71);

// How long a popup menu waits for the window manager to bring its owner forward, when the
// program has just asked for it: the longest a window manager is seen to take, under load.
constexpr int kForegroundWaitMs = 1000;

struct PostedMessage : QEvent {
    PostedMessage(WindowHandle to, uint32_t message, uintptr_t wParam, intptr_t lParam)
        : QEvent(kPostedMessage), to(to), message(message), wParam(wParam), lParam(lParam) {}
    WindowHandle to;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

}  // namespace

// The QObject side of the desktop: event filter of the program's widgets, receiver of
// posted messages, owner of the connection's socket notifier.
class Bridge : public QObject {
public:
    explicit Bridge(X11Desktop& desktop) : desktop(desktop) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        return desktop.FilterEvent(object, event);
    }

    bool event(QEvent* event) override {
        if (event->type() == kPostedMessage) {
            const auto* posted = static_cast<PostedMessage*>(event);
            desktop.DeliverPosted(posted->to, posted->message, posted->wParam, posted->lParam);
            return true;
        }
        return QObject::event(event);
    }

private:
    X11Desktop& desktop;
};

std::unique_ptr<X11Desktop> X11Desktop::Create() {
    std::unique_ptr<XConnection> connection = XConnection::Open();
    if (!connection) {
        return nullptr;
    }
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(connection)));
}

X11Desktop::X11Desktop(std::unique_ptr<XConnection> connection)
    : x(std::move(connection)), nextHandle((WindowHandle{1} << 32) + 1) {
    clipboard = std::make_unique<X11Clipboard>(*x);
    clipboardService = clipboard.get();
    keyboard = std::make_unique<X11Keyboard>(*x);
    bridge = std::make_unique<Bridge>(*this);
    tray = std::make_unique<TrayIcon>(*this);
    if (qApp) {
        qApp->setQuitOnLastWindowClosed(false);
    }

    // The active window is kept from the root window's property changes, never polled.
    // Pointer motion that reaches the root window tells that the cursor moved where raw
    // input does not (a warp); core motion is shared by every client that asks for it.
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_POINTER_MOTION;
    xcb_change_window_attributes(x->conn, x->root, XCB_CW_EVENT_MASK, &rootMask);
    ReadActiveWindow();
    ReplyPtr<xcb_get_property_reply_t> check(xcb_get_property_reply(
        x->conn,
        xcb_get_property(x->conn, 0, x->root, x->atoms.netSupportingWmCheck, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    hasWindowManager = check && xcb_get_property_value_length(check.get()) >= 4;
    SelectRawInput();

    // A session manager asks its clients to keep their data before the session ends; the
    // session may still be called off, so the program only saves and goes on.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::commitDataRequest, bridge.get(),
                         [this](QSessionManager&) {
                             if (mainWindow != kNoWindow) {
                                 Deliver(mainWindow, Msg::EndSession, 1, 0);
                             }
                         });
        // The screens that GetSystemMetrics tells of are Qt's: a timer held until they
        // change wakes as Qt takes a new layout in, also when that needed no wait of the loop.
        auto watchScreen = [this](QScreen* screen) {
            QObject::connect(screen, &QScreen::virtualGeometryChanged, bridge.get(),
                             [this] { ResumeHeldTimers(); });
        };
        for (QScreen* screen : QGuiApplication::screens()) {
            watchScreen(screen);
        }
        QObject::connect(application, &QGuiApplication::screenAdded, bridge.get(), watchScreen);
        QObject::connect(application, &QGuiApplication::screenRemoved, bridge.get(),
                         [this] { ResumeHeldTimers(); });
        QObject::connect(application, &QGuiApplication::primaryScreenChanged, bridge.get(),
                         [this] { ResumeHeldTimers(); });
    }

    // A read of a new owner's offer is watched for an owner that stops answering.
    // A reply that another wait of the connection read whole wakes nothing: the watch
    // takes it.
    clipboardWatch = std::make_unique<QTimer>();
    clipboardWatch->setInterval(50);
    QObject::connect(clipboardWatch.get(), &QTimer::timeout, bridge.get(), [this] {
        bool announce = false;
        clipboard->PollReply(announce);
        if (!announce) {
            announce = clipboard->GiveUpStalled(Clock::now());
        }
        if (announce && viewer != kNoWindow) {
            Deliver(viewer, Msg::DrawClipboard, 0, 0);
        }
        WatchClipboardRead();
    });
    WatchClipboardRead();

    auto* notifier = new QSocketNotifier(x->Fd(), QSocketNotifier::Read, bridge.get());
    QObject::connect(notifier, &QSocketNotifier::activated, bridge.get(),
                     [this] { ProcessXEvents(); });
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        // Whatever the loop wakes for after it slept (an X event on either connection, a
        // Qt event, the signal pipe, a hold's single shot) ends the holds of idle ticks.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, bridge.get(), [this] {
            for (auto& [key, rec] : timers) {
                if (rec->hold.Held() && rec->sleptSinceHold) {
                    ResumeTimer(*rec);
                }
            }
        });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, bridge.get(), [this] {
            for (auto& [key, rec] : timers) {
                rec->sleptSinceHold = rec->hold.Held();
            }
            if (!rawInput) {
                // Nothing tells of input elsewhere: it is asked afresh after each wait.
                ++inputEpoch;
            }
            x->Flush();
            // Events that xcb read while waiting for a reply do not wake the socket
            // notifier: hand them out before the loop sleeps.
            if (x->HasQueuedEvents()) {
                QTimer::singleShot(0, bridge.get(), [this] { ProcessXEvents(); });
            }
        });
    }
    x->Flush();
}

X11Desktop::~X11Desktop() {
    destroying = true;
    if (clipboard) {
        clipboard->HandOver(std::chrono::milliseconds(1000));
    }
    timers.clear();
    clipboardWatch.reset();
    controls.clear();
    // Owned windows are Qt children of their owner's window and go with it.
    std::vector<QPointer<QWidget>> tops;
    for (auto& [handle, rec] : windows) {
        if (rec->dialog && rec->dialog->m_hWnd == handle) {
            rec->dialog->m_hWnd = kNoWindow;
        }
        for (const auto& control : rec->controls) {
            if (control->subclass && control->subclass->m_hWnd == control->handle) {
                control->subclass->m_hWnd = kNoWindow;
            }
        }
        tops.emplace_back(rec->top);
    }
    for (const QPointer<QWidget>& top : tops) {
        delete top.data();
    }
    windows.clear();
    tray.reset();
    keyboard.reset();
    clipboard.reset();
    bridge.reset();
}

// ---- Messages ----------------------------------------------------------------------------------

CWnd* X11Desktop::BoundWnd(WindowHandle handle) {
    if (WindowRec* rec = FindWindow(handle)) {
        return rec->dialog;
    }
    if (ControlRec* control = FindControl(handle)) {
        return control->subclass;
    }
    return nullptr;
}

intptr_t X11Desktop::Deliver(WindowHandle to, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    CWnd* wnd = BoundWnd(to);
    if (!wnd) {
        return 0;
    }
    if (message != Msg::Timer) {
        // Any message may give the tick work again (a balloon to count down, a chain to
        // join), also one handled before the loop next sleeps.
        ResumeHeldTimers();
    }
    return wnd->WindowProc(message, wParam, lParam);
}

bool X11Desktop::DeliverNative(WindowHandle to, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
    if (!BoundWnd(to)) {
        return true;
    }
    ++inputEpoch;
    NativeContext context{to, message};
    nativeStack.push_back(&context);
    Deliver(to, message, wParam, lParam);
    nativeStack.pop_back();
    return context.passThrough;
}

void X11Desktop::DeliverPosted(WindowHandle to, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
    ++inputEpoch;
    Deliver(to, message, wParam, lParam);
}

intptr_t X11Desktop::SendMessage(WindowHandle to, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) {
    // Other programs' windows take no messages from us on this desktop.
    return Deliver(to, message, wParam, lParam);
}

bool X11Desktop::PostMessage(WindowHandle to, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!FindWindow(to) && !FindControl(to)) {
        return false;
    }
    QCoreApplication::postEvent(bridge.get(), new PostedMessage(to, message, wParam, lParam));
    return true;
}

intptr_t X11Desktop::DefWindowProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
    // The default handling of a message that stands for a Qt event is the widget's own:
    // the event goes on to it once the core has returned.
    if (!nativeStack.empty() && nativeStack.back()->handle == window &&
        nativeStack.back()->message == message) {
        nativeStack.back()->passThrough = true;
    }
    return 0;
}

bool X11Desktop::FilterEvent(QObject* object, QEvent* event) {
    if (destroying) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && qobject_cast<QMenu*>(object)) {
        // A key pressed in a menu reads as "pressed since the last query" afterwards, as
        // the menu's Escape does on the other desktop.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            keyboard->NotePressed(Vk::Escape);
        }
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return false;
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        return FilterKey(widget, event);
    }
    switch (type) {
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            // The cursor moved over or across our windows, or the focus moved: the input
            // state may be new.
            ++inputEpoch;
            break;
        default:
            break;
    }
    ControlRec* control = ControlOfWidget(widget);
    if (!control || !control->subclass) {
        return false;
    }
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            uint32_t message = Msg::MouseMove;
            if (type != QEvent::MouseMove) {
                message = MouseButtonMessage(mouse->button(), type != QEvent::MouseButtonRelease);
            }
            if (message == 0) {
                return false;
            }
            const QPoint at = widget->mapTo(control->widget, mouse->position().toPoint());
            const bool pass = DeliverNative(control->handle, message,
                                            MouseKeyFlags(mouse->buttons(), mouse->modifiers()),
                                            MousePosition(at));
            if (message == Msg::RButtonDown) {
                rightPressTaken = !pass;
            }
            return !pass;
        }
        case QEvent::ContextMenu:
            // The control's own menu comes with the right press the core kept for itself.
            return rightPressTaken;
        default:
            return false;
    }
}

bool X11Desktop::FilterKey(QWidget* widget, QEvent* event) {
    // A key event travels up the parents while unhandled; it is translated once, where it
    // started.
    QWidget* focus = QApplication::focusWidget();
    if (focus ? widget != focus : !WindowOfWidget(widget)) {
        return false;
    }
    WindowRec* rec = WindowOfWidget(widget->window());
    if (!rec || !rec->dialog) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool press = event->type() == QEvent::KeyPress;
    KeySym keysym = keyboard->KeySymOf(static_cast<xcb_keycode_t>(key->nativeScanCode()), 0);
    if (keysym == 0) {
        keysym = key->nativeVirtualKey();
    }
    const std::optional<VkFromKeySym> vk = VkOfKeySym(keysym);
    const uint32_t code = vk ? vk->vk : 0;
    if (press && code != 0) {
        keyboard->NotePressed(code);
    }
    ControlRec* control = ControlOfWidget(widget);
    const WindowHandle target = control ? control->handle : rec->handle;
    uint32_t lParam = 1 | ((key->nativeScanCode() & 0xFF) << 16);
    if (vk && vk->extended) {
        lParam |= 1u << 24;
    }
    if (key->isAutoRepeat() || !press) {
        lParam |= 1u << 30;
    }
    if (!press) {
        lParam |= 1u << 31;
    }
    const uint32_t message = press ? Msg::KeyDown : Msg::KeyUp;
    ++inputEpoch;
    if (rec->dialog->PreTranslateMessage(message, target, code, static_cast<intptr_t>(lParam))) {
        return true;
    }
    if (control && control->subclass && FindControl(target)) {
        return !DeliverNative(control->handle, message, code, static_cast<intptr_t>(lParam));
    }
    return false;
}

// ---- X events
// ------------------------------------------------------------------------------------

void X11Desktop::ProcessXEvents() {
    if (xcb_connection_has_error(x->conn) != 0) {
        // The server is gone, so is every window: end as Qt does when its own connection
        // breaks. The process's exit saves the data file (SaveForLostDisplay).
        std::fprintf(stderr, "kestrio: the connection to the X display was lost\n");
        std::exit(1);
    }
    x->ReadPending();
    bool any = false;
    while (EventPtr event = x->TakeEvent()) {
        if (!rawInput) {
            ++inputEpoch;
        }
        any = true;
        HandleXEvent(*event);
    }
    if (bool announce = false; XSelectionIsClipboard() && clipboard->PollReply(announce)) {
        WatchClipboardRead();
        if (announce && viewer != kNoWindow) {
            Deliver(viewer, Msg::DrawClipboard, 0, 0);
        }
    }
    if (any) {
        ResumeHeldTimers();
    }
    x->Flush();
}

void X11Desktop::HandleXEvent(const xcb_generic_event_t& event) {
    const uint8_t type = event.response_type & 0x7F;
    if (type == 0) {
        return;  // an error of a request nobody waits for
    }
    if (type == XCB_GE_GENERIC && rawInput &&
        reinterpret_cast<const xcb_ge_generic_event_t&>(event).extension == xinputOpcode) {
        // A key, a button or the cursor moved somewhere: the input state is stale.
        ++inputEpoch;
        const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
        if (raw.event_type == XCB_INPUT_RAW_KEY_PRESS) {
            keyboard->NoteKeycodePressed(static_cast<xcb_keycode_t>(raw.detail));
        }
        return;
    }
    bool announce = false;
    if (XSelectionIsClipboard() && clipboard->HandleEvent(event, announce)) {
        WatchClipboardRead();
        if (announce && viewer != kNoWindow) {
            Deliver(viewer, Msg::DrawClipboard, 0, 0);
        }
        return;
    }
    switch (type) {
        case XCB_MOTION_NOTIFY:
            ++inputEpoch;
            break;
        case XCB_KEY_PRESS:
            ++inputEpoch;
            if (auto hotKey = keyboard->HandleKeyPress(
                    reinterpret_cast<const xcb_key_press_event_t&>(event))) {
                Deliver(hotKey->window, Msg::HotKey, static_cast<uintptr_t>(hotKey->id),
                        static_cast<intptr_t>(MakeLong(hotKey->modifiers, hotKey->vk)));
            }
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (notify.window == x->root && notify.atom == x->atoms.netActiveWindow) {
                ReadActiveWindow();
            } else if (notify.window == x->root && notify.atom == x->atoms.netSupportingWmCheck) {
                hasWindowManager = notify.state == XCB_PROPERTY_NEW_VALUE;
            }
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            auto notify = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
            keyboard->HandleMappingNotify(notify);
            break;
        }
        default:
            break;
    }
}

void X11Desktop::ReadActiveWindow() {
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x->conn,
        xcb_get_property(x->conn, 0, x->root, x->atoms.netActiveWindow, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    activeWindow = 0;
    if (reply && reply->type == XCB_ATOM_WINDOW &&
        xcb_get_property_value_length(reply.get()) >= 4) {
        std::memcpy(&activeWindow, xcb_get_property_value(reply.get()), sizeof activeWindow);
    }
    if (activeWindow == x->root) {
        activeWindow = 0;
    }
}

// ---- Focus, input, screen
// ------------------------------------------------------------------------

QWidget* X11Desktop::ActiveTop() const {
    QWidget* active = QApplication::activeWindow();
    // Qt keeps a window active until it hears of the focus going, and may hear of the focus
    // coming only after the window was taken off the screen behind its back: then no word
    // of its going follows.
    const WindowRec* rec = WindowOfWidget(active);
    if (rec && presenter && presenter->OffScreen(rec->handle)) {
        return nullptr;
    }
    return active;
}

WindowHandle X11Desktop::GetForegroundWindow() {
    // Where the keyboard goes is the truth for the program's own windows; the window
    // manager's word may follow a moment later.
    if (WindowRec* rec = WindowOfWidget(ActiveTop())) {
        return rec->handle;
    }
    if (activeWindow == 0) {
        return kNoWindow;
    }
    for (auto& [handle, rec] : windows) {
        if (rec->top && rec->top->internalWinId() == activeWindow) {
            return handle;
        }
    }
    return activeWindow;
}

WindowHandle X11Desktop::GetActiveWindow() {
    WindowRec* rec = WindowOfWidget(ActiveTop());
    return rec ? rec->handle : kNoWindow;
}

WindowHandle X11Desktop::GetFocus() {
    if (!ActiveTop()) {
        return kNoWindow;
    }
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (ControlRec* control = ControlOfWidget(widget)) {
            return control->handle;
        }
        if (WindowRec* rec = WindowOfWidget(widget)) {
            return rec->handle;
        }
    }
    return kNoWindow;
}

bool X11Desktop::SetForegroundWindow(WindowHandle window) {
    if (FindWindow(window)) {
        foregroundAsked = window;
        foregroundWait.setRemainingTime(kForegroundWaitMs);
    }
    if (presenter && presenter->Activate(window)) {
        return true;
    }
    xcb_window_t target = 0;
    if (WindowRec* rec = FindWindow(window)) {
        if (!rec->top->isVisible()) {
            rec->top->show();
        }
        rec->top->raise();
        target = static_cast<xcb_window_t>(rec->top->winId());
    } else if (window != kNoWindow && window <= 0xFFFFFFFFu) {
        target = static_cast<xcb_window_t>(window);
    } else {
        return false;
    }
    if (hasWindowManager) {
        AskForActivation(target);
        return true;
    }
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x->conn, target, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(x->conn, XCB_INPUT_FOCUS_POINTER_ROOT, target, XCB_CURRENT_TIME);
    x->Flush();
    return true;
}

void X11Desktop::AskForActivation(uint32_t xid) {
    // Source 2 (a pager, that is the user's request): window managers honour it without the
    // focus-stealing rules that apply to programs.
    x->AskWindowManager(xid, x->atoms.netActiveWindow, {2, XCB_CURRENT_TIME, activeWindow, 0, 0});
}

void X11Desktop::WaitForForeground(WindowHandle window) {
    // A popup menu takes the keys through the window that has the keyboard: opened before
    // the window manager has brought its owner forward, the keys the user presses at once
    // go to the program in front. Qt also passes over a window's activation while a popup
    // is open, so the program would never hear of it.
    if (window != foregroundAsked || foregroundWait.hasExpired() || GetActiveWindow() == window) {
        return;
    }
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(
        qApp, &QGuiApplication::focusWindowChanged, &loop,
        [this, window, &loop] {
            if (GetActiveWindow() == window) {
                loop.quit();
            }
        },
        Qt::QueuedConnection);
    timeout.start(std::chrono::milliseconds(foregroundWait.remainingTime()));
    loop.exec();
}

void X11Desktop::SelectRawInput() {
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(x->conn, &xcb_input_id);
    if (!xinput || !xinput->present) {
        return;
    }
    // From 2.1 on, raw events reach every client that asks on the root window, also while
    // another client (a menu, a key grab) holds the input. They tell of all real input,
    // but not of a pointer warped by a program: that comes as a plain motion event, which
    // the root window's core selection (see the constructor) or Qt sees. A selection of
    // XInput 2 motion on the root window would see more, but it would also take the core
    // motion events on the root window away from every other client.
    ReplyPtr<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        x->conn, xcb_input_xi_query_version(x->conn, 2, 2), nullptr));
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 1)) {
        return;
    }
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{};
    selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    selection.head.mask_len = 1;
    selection.mask =
        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
        XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
        XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    ReplyPtr<xcb_generic_error_t> error(xcb_request_check(
        x->conn, xcb_input_xi_select_events_checked(x->conn, x->root, 1, &selection.head)));
    if (error) {
        return;
    }
    rawInput = true;
    xinputOpcode = xinput->major_opcode;
}

void X11Desktop::EnsureInputState() {
    // Events read but not handled yet may tell of input that the last answer predates.
    const bool unread = rawInput && (x->ReadPending(), x->HasQueuedEvents());
    if (inputStateEpoch == inputEpoch && !unread) {
        return;
    }
    // Both questions in one round trip.
    const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(x->conn, x->root);
    const xcb_query_keymap_cookie_t keymapCookie = xcb_query_keymap(x->conn);
    ReplyPtr<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(x->conn, pointerCookie, nullptr));
    ReplyPtr<xcb_query_keymap_reply_t> keys(xcb_query_keymap_reply(x->conn, keymapCookie, nullptr));
    if (pointer) {
        cursor = {pointer->root_x, pointer->root_y};
        pointerMask = pointer->mask;
    }
    if (keys) {
        std::memcpy(keymap.data(), keys->keys, keymap.size());
    }
    inputStateEpoch = inputEpoch;
}

bool X11Desktop::ServerKeyDown(uint32_t virtualKey) {
    EnsureInputState();
    bool down = false;
    switch (virtualKey) {
        case 0x01:
            down = pointerMask & XCB_KEY_BUT_MASK_BUTTON_1;
            break;
        case 0x02:
            down = pointerMask & XCB_KEY_BUT_MASK_BUTTON_3;
            break;
        case 0x04:
            down = pointerMask & XCB_KEY_BUT_MASK_BUTTON_2;
            break;
        default:
            for (const xcb_keycode_t keycode : keyboard->KeycodesOfVk(virtualKey)) {
                if (keymap[keycode / 8] & (1u << (keycode % 8))) {
                    down = true;
                }
            }
            break;
    }
    return down;
}

int16_t X11Desktop::GetAsyncKeyState(uint32_t virtualKey) {
    // A press and its release may both come between two queries: the press still counts,
    // once, so that the caller learns of a chord let go of before it asked.
    const bool down = ServerKeyDown(virtualKey);
    const bool pressed = keyboard->TakePressed(virtualKey);
    const uint16_t elsewhere =
        keyStateElsewhere ? static_cast<uint16_t>(keyStateElsewhere(virtualKey)) : 0;
    return static_cast<int16_t>((down ? 0x8000 : 0) | (pressed ? 1 : 0) | elsewhere);
}

Point X11Desktop::GetCursorPos() {
    EnsureInputState();
    return cursor;
}

int X11Desktop::GetSystemMetrics(int index) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect primary =
        screen ? screen->geometry()
               : QRect(0, 0, x->screen->width_in_pixels, x->screen->height_in_pixels);
    const QRect all = screen ? screen->virtualGeometry() : primary;
    switch (index) {
        case Sm::CxScreen:
            return primary.width();
        case Sm::CyScreen:
            return primary.height();
        case Sm::CxIcon:
        case Sm::CyIcon:
            return 32;
        case Sm::XVirtualScreen:
            return all.x();
        case Sm::YVirtualScreen:
            return all.y();
        case Sm::CxVirtualScreen:
            return all.width();
        case Sm::CyVirtualScreen:
            return all.height();
        default:
            return 0;
    }
}

void X11Desktop::SetCapture(WindowHandle window) {
    if (QWidget* widget = WidgetOf(window)) {
        widget->grabMouse();
    }
}

void X11Desktop::ReleaseCapture() {
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
}

void X11Desktop::SetCursor(Cursor shape) {
    QWidget* target = nullptr;
    if (!nativeStack.empty()) {
        target = WidgetOf(nativeStack.back()->handle);
    }
    if (!target) {
        target = WidgetOf(mainWindow);
    }
    if (target) {
        target->setCursor(shape == Cursor::SizeAll ? Qt::SizeAllCursor : Qt::ArrowCursor);
    }
}

// ---- Timers and hot keys
// ---------------------------------------------------------------------------

namespace {

// Milliseconds of the monotonic clock, the one timer holds are measured with.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TimerRec::TimerRec() = default;
TimerRec::~TimerRec() = default;

bool X11Desktop::SetTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs) {
    if (!FindWindow(window) && !FindControl(window)) {
        return false;
    }
    std::unique_ptr<TimerRec>& rec = timers[{window, id}];
    if (!rec) {
        rec = std::make_unique<TimerRec>();
        rec->timer = std::make_unique<QTimer>();
        TimerRec* self = rec.get();
        QObject::connect(rec->timer.get(), &QTimer::timeout, bridge.get(),
                         [this, self, window, id] {
                             // Restarted off its period after a hold: back onto it.
                             if (self->timer->interval() != self->periodMs) {
                                 self->timer->setInterval(self->periodMs);
                             }
                             if (!rawInput) {
                                 ++inputEpoch;
                             }
                             Deliver(window, Msg::Timer, id, 0);
                         });
    }
    if (rec->hold.Held()) {
        ResumeTimer(*rec);
    }
    // The other desktop's shortest period.
    rec->periodMs = static_cast<int>(std::max<uint32_t>(elapseMs, 10));
    rec->timer->start(rec->periodMs);
    return true;
}

void X11Desktop::HoldTimer(WindowHandle window, uintptr_t id, uint32_t maxMs,
                           bool untilScreensChange) {
    // Without word of input elsewhere a sleeping program would miss the cursor and the
    // chord: it keeps ticking.
    auto found = timers.find({window, id});
    if (!rawInput || found == timers.end() || found->second->hold.Held() ||
        !found->second->timer->isActive()) {
        return;
    }
    TimerRec& rec = *found->second;
    rec.timer->stop();
    rec.hold.Begin(SteadyMs());
    rec.sleptSinceHold = false;
    // The screens that GetSystemMetrics tells of are Qt's, which change only as Qt handles
    // an event on its connection (RandR's) in this loop, and each change ends the hold (see
    // the constructor).
    if (untilScreensChange) {
        rec.holdEndsMs = std::numeric_limits<int64_t>::max();
        return;
    }
    if (!rec.holdLimit) {
        rec.holdLimit = std::make_unique<QTimer>();
        rec.holdLimit->setSingleShot(true);
        // A coarse timer may fire early, before the tick whose work ends the hold.
        rec.holdLimit->setTimerType(Qt::PreciseTimer);
        TimerRec* self = &rec;
        QObject::connect(rec.holdLimit.get(), &QTimer::timeout, bridge.get(),
                         [this, self] { ResumeTimer(*self); });
    }
    // The loop sleeps until the firing after `maxMs`, the first one the program has work
    // for, and wakes once for it, not at `maxMs` and again a period later.
    const int64_t holdMs = std::min<int64_t>(int64_t{maxMs} + rec.periodMs, INT_MAX);
    rec.holdEndsMs = SteadyMs() + holdMs;
    rec.holdLimit->start(static_cast<int>(holdMs));
}

uint32_t X11Desktop::TakeHeldTicks(WindowHandle window, uintptr_t id) {
    auto found = timers.find({window, id});
    if (found == timers.end()) {
        return 0;
    }
    return found->second->hold.TakeSkipped();
}

void X11Desktop::ResumeTimer(TimerRec& rec) {
    if (!rec.hold.Held()) {
        return;
    }
    if (rec.holdLimit) {
        rec.holdLimit->stop();
    }
    // Not every wake-up carries word of input (a pointer warped over our windows reaches
    // only Qt): the first tick after a hold asks afresh.
    ++inputEpoch;
    const int64_t now = SteadyMs();
    const auto period = static_cast<uint32_t>(rec.periodMs);
    // Woken before the limit (by an event): back on the grid. At the limit the firing due
    // now is the one the program has work for.
    const imitation::TimerHold::Wake wake =
        now < rec.holdEndsMs ? rec.hold.End(now, period) : rec.hold.Expire(now, period);
    rec.timer->start(static_cast<int>(wake.nextInMs));
}

void X11Desktop::ResumeHeldTimers() {
    for (auto& [key, rec] : timers) {
        ResumeTimer(*rec);
    }
}

bool X11Desktop::RegisterHotKey(WindowHandle window, int id, uint32_t modifiers,
                                uint32_t virtualKey) {
    if (!FindWindow(window)) {
        return false;
    }
    modifiers &= Mod::Alt | Mod::Control | Mod::Shift | Mod::Win;
    if (hotKeys) {
        return hotKeys->Register(window, id, modifiers, virtualKey);
    }
    return keyboard->Register(window, id, modifiers, virtualKey);
}

bool X11Desktop::UnregisterHotKey(WindowHandle window, int id) {
    if (hotKeys) {
        return hotKeys->Unregister(window, id);
    }
    return keyboard->Unregister(window, id);
}

void X11Desktop::UseHotKeys(HotKeyService& service) {
    hotKeys = &service;
}

void X11Desktop::DeliverHotKey(WindowHandle window, int id, uint32_t modifiers, uint32_t vk) {
    ++inputEpoch;
    Deliver(window, Msg::HotKey, static_cast<uintptr_t>(id),
            static_cast<intptr_t>(
                MakeLong(static_cast<uint16_t>(modifiers), static_cast<uint16_t>(vk))));
}

void X11Desktop::UsePresenter(WindowPresenter& service) {
    presenter = &service;
}

std::optional<TopView> X11Desktop::ViewOf(WindowHandle window) const {
    WindowRec* rec = FindWindow(window);
    if (!rec || !rec->top) {
        return std::nullopt;
    }
    return TopView{rec->top, rec->exStyle, rec->alpha, rec->role,
                   (rec->tmpl->style & Style::Caption) == Style::Caption};
}

void X11Desktop::SetKeyStateSource(std::function<int16_t(uint32_t vk)> keyState) {
    keyStateElsewhere = std::move(keyState);
    KeyStateChanged();
}

void X11Desktop::KeyStateChanged() {
    // A held timer wakes: the tick has a chord to read.
    ++inputEpoch;
    ResumeHeldTimers();
}

// ---- Text, time, files, traces
// -----------------------------------------------------------------------

std::string X11Desktop::WideCharToMultiByte(const std::u16string& text) {
    return ToUtf8(text);
}

std::u16string X11Desktop::MultiByteToWideChar(const std::string& bytes) {
    return FromUtf8(bytes);
}

TimeT X11Desktop::Now() {
    return static_cast<TimeT>(std::time(nullptr));
}

std::optional<std::u16string> X11Desktop::FormatLocalTime(TimeT time, const char* pattern) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    if (!localtime_r(&t, &local)) {
        return std::nullopt;
    }
    return FormatTime(local, pattern);
}

std::optional<std::string> X11Desktop::ReadFile(const std::string& name) {
#ifdef KESTRIO_HAVE_POSIX
    return posix::ReadWholeFile(name);
#else
    (void)name;
    return std::nullopt;
#endif
}

bool X11Desktop::FileExists(const std::string& name) {
#ifdef KESTRIO_HAVE_POSIX
    return posix::FileExists(name);
#else
    (void)name;
    return false;
#endif
}

void X11Desktop::SaveForLostDisplay() {
    if (displayGone || mainWindow == kNoWindow) {
        return;
    }
    displayGone = true;
    // Straight to the window: the usual delivery also wakes held timers, which the ending
    // process has no use for.
    if (CWnd* wnd = BoundWnd(mainWindow)) {
        wnd->WindowProc(Msg::EndSession, 1, 0);
    }
}

bool X11Desktop::ReplaceFile(const std::string& name, const std::string& bytes) {
#ifdef KESTRIO_HAVE_POSIX
    return posix::ReplaceFileAtomically(name, bytes);
#else
    (void)name;
    (void)bytes;
    return false;
#endif
}

void X11Desktop::Trace(const char* file, int line, const std::string& text) {
#ifndef NDEBUG
    const char* slash = std::strrchr(file, '/');
    const bool newline = !text.empty() && text.back() == '\n';
    std::fprintf(stderr, "%s(%d): %s%s", slash ? slash + 1 : file, line, text.c_str(),
                 newline ? "" : "\n");
#else
    (void)file;
    (void)line;
    (void)text;
#endif
}

}  // namespace kestrio::x11
