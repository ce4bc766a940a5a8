// The simulated desktop's input and time: keys, the mouse, activation and focus, the screen,
// timers and hot keys.
#include <algorithm>

#include "SimDesktop.h"
#include "SimImpl.h"
#include "imitation/DialogKeys.h"
#include "imitation/TimerHold.h"
#include "shell/Wnd.h"

namespace kestrio::sim {

namespace {

// These bits go into the wParam of mouse messages. kVkLButton is a key code instead: the left
// button's state is kept in `keys` beside the keyboard's, where GetAsyncKeyState finds it.
constexpr uintptr_t kMkLButton = 0x0001;
constexpr uintptr_t kMkRButton = 0x0002;
constexpr uint32_t kVkLButton = 0x01;
// The desktop never lets a timer run faster than this, as the real one does not.
constexpr uint32_t kMinTimerMs = 10;

}  // namespace

// ============================================================================================
// SimDesktop: the test API
// ============================================================================================

void SimDesktop::Advance(uint32_t ms) {
    const int64_t target = clockMs + ms;
    // A held timer's next event is the end of its hold, which fires nothing.
    auto eventMs = [](const SimTimer& timer) {
        return timer.hold.Held() ? timer.holdUntilMs : timer.dueMs;
    };
    // Time moves from event to event, so a handler reads the clock at the moment of its own
    // firing. The search starts again each round because a handler may add, restart or remove
    // timers. Example: a timer with period 100 that is due at 100 fires at 100 and 200 during
    // Advance(250) from 0; the clock ends at 250 and the timer is next due at 300.
    for (;;) {
        auto next = impl->timers.end();
        for (auto it = impl->timers.begin(); it != impl->timers.end(); ++it) {
            if (eventMs(it->second) > target) {
                continue;
            }
            // The earliest event wins. At the same moment the lower sequence goes first, that is,
            // the timer that was set or restarted longer ago.
            if (next == impl->timers.end() || eventMs(it->second) < eventMs(next->second) ||
                (eventMs(it->second) == eventMs(next->second) &&
                 it->second.sequence < next->second.sequence)) {
                next = it;
            }
        }
        if (next == impl->timers.end()) {
            break;
        }
        if (next->second.hold.Held()) {
            clockMs = std::max(clockMs, next->second.holdUntilMs);
            // Resume gives the timer a new due time. That may still lie within the target, so the
            // loop goes round again instead of leaving the timer for the next Advance.
            impl->Resume(next->second, clockMs);
            continue;
        }
        // Copied out of the map, because the handler may remove this very timer and leave `next`
        // invalid.
        const auto [window, id] = next->first;
        clockMs = std::max(clockMs, next->second.dueMs);
        // Set before the delivery, so a SetTimer call in the handler has the last word. The period
        // counts from the clock, not from the missed due time: due at 100, period 50, clock at 130
        // gives 180, and late firings do not pile up.
        next->second.dueMs = clockMs + next->second.periodMs;
        impl->Deliver(window, Msg::Timer, id, 0);
    }
    // A handler may itself have moved the clock past the target; time must not run backwards.
    clockMs = std::max(clockMs, target);
    impl->Pump();
}

void SimDesktop::Tick(int count) {
    for (int i = 0; i < count; ++i) {
        // The program's tick: the main window's timer (it has one, id 0).
        auto it = impl->timers.lower_bound({impl->mainWindow, 0});
        // The map is ordered by window and then id, so lower_bound finds the main window's timer
        // with the smallest id, or an entry of another window if it has none. In that case the
        // remaining ticks are dropped silently.
        if (it == impl->timers.end() || it->first.first != impl->mainWindow) {
            return;
        }
        // While held, the moment of the next firing that the hold skips.
        const SimTimer& timer = it->second;
        const int64_t dueMs =
            timer.hold.Held() ? timer.hold.NextGridFiringMs(clockMs, timer.periodMs) : timer.dueMs;
        // Moves just far enough for the timer to come due; other timers due by then fire as well.
        // An overdue timer would give a negative distance and, once cast, a huge one, so it is cut
        // to 0: Advance(0) still fires whatever is already due.
        Advance(static_cast<uint32_t>(std::max<int64_t>(0, dueMs - clockMs)));
    }
}

void SimDesktop::Activate(WindowHandle window, bool byClick) {
    impl->WakeHeldTimers();
    if (!impl->Live(window)) {
        Misuse("Activate of an unknown window");
    }
    // The state tells the program whether a click or something else activated the window.
    impl->ChangeActivation(window, byClick ? Wa::ClickActive : Wa::Active);
    impl->Pump();
}

void SimDesktop::SetFocusTo(WindowHandle window) {
    impl->WakeHeldTimers();
    // `window` may be a control, so it is its top-level window that has to be alive.
    if (!impl->Live(impl->TopLevelOf(window))) {
        Misuse("SetFocusTo an unknown window");
    }
    // Only the focus changes: no activation takes place and no message is sent.
    impl->focus = window;
}

void SimDesktop::KeyDown(uint32_t vk) {
    impl->WakeHeldTimers();
    // Only the key state changes and no message is sent, unlike PressKey, which delivers the key
    // but does not leave it down.
    KeyState& key = impl->keys[vk];
    key.down = true;
    key.pressedSinceQuery = true;
}

void SimDesktop::KeyUp(uint32_t vk) {
    impl->WakeHeldTimers();
    // pressedSinceQuery stays set, so a key that was pressed and released between two queries is
    // still noticed by the next GetAsyncKeyState.
    impl->keys[vk].down = false;
}

bool SimDesktop::IsKeyDown(uint32_t vk) const {
    auto it = impl->keys.find(vk);
    return it != impl->keys.end() && it->second.down;
}

bool SimDesktop::PressKey(uint32_t vk) {
    impl->WakeHeldTimers();
    // The key was pressed, whatever becomes of it: the asynchronous state remembers that.
    impl->keys[vk].pressedSinceQuery = true;
    const WindowHandle target = impl->focus;
    const WindowHandle top = impl->TopLevelOf(target);
    // With the focus outside the program's windows, the key reaches nobody here.
    if (!impl->IsProgramWindow(top)) {
        return false;
    }
    // Null for a window whose object is not a CDialog. Such a window gets neither
    // PreTranslateMessage nor the dialog keys.
    auto* dialog = dynamic_cast<CDialog*>(impl->Find(top)->wnd);
    bool consumed = false;
    {
        // Holds back messages posted by the handlers until the whole key press has been dealt
        // with. The block ends before the return, so they are delivered by the time the test goes
        // on.
        Impl::Batch batch(*impl);
        if (dialog) {
            consumed = dialog->PreTranslateMessage(Msg::KeyDown, target, vk, 0);
        }
        if (!consumed) {
            // The dialog manager's keys press a button; any other key goes to the control.
            const int button = dialog ? imitation::DialogKeyButton(vk, impl->DialogControls(top),
                                                                   impl->ControlId(target))
                                      : 0;
            if (button != 0) {
                // ControlHandle gives kNoWindow when the dialog has no control with this id; the
                // command is sent all the same.
                impl->Deliver(top, Msg::Command,
                              MakeLong(static_cast<uint32_t>(button), Notify::ButtonClicked),
                              static_cast<intptr_t>(impl->ControlHandle(top, button)));
            } else if (impl->controls.count(target)) {
                // Reached only when a control has the focus. If the dialog window itself has it, a
                // key that presses no button is dropped.
                impl->Deliver(target, Msg::KeyDown, vk, 0);
            }
        }
    }
    // True only if PreTranslateMessage took the key. A key that pressed a button or went to a
    // control gives false.
    return consumed;
}

void SimDesktop::TypeText(const std::u16string& text) {
    impl->WakeHeldTimers();
    SimControl* control = impl->FindControl(impl->focus);
    if (!control || control->kind != ControlKind::Edit) {
        Misuse("TypeText without an edit control in focus");
    }
    // The text replaces what the control held and is not appended: typing "c" into a box with "ab"
    // leaves "c", if the control's rule allows it.
    SetEditByUser(impl->TopLevelOf(impl->focus), control->id, text);
}

bool SimDesktop::PressHotKey(uint32_t modifiers, uint32_t vk) {
    impl->WakeHeldTimers();
    // The low four bits are Alt, Ctrl, Shift and Win. Higher flags such as no-repeat are dropped,
    // here as in RegisterHotKey, so 0x4002 and 0x0002 name the same combination.
    const uint32_t mods = modifiers & 0xF;
    auto it = std::find_if(impl->hotKeys.begin(), impl->hotKeys.end(),
                           [&](const auto& r) { return r.modifiers == mods && r.vk == vk; });
    if (it == impl->hotKeys.end()) {
        return false;
    }
    // Posted and not delivered directly, so it waits its turn behind messages already in the
    // queue. The result is true for any registered combination, also for one that TakeHotKey gave
    // to the other program.
    impl->Post(it->window, Msg::HotKey, static_cast<uintptr_t>(it->id),
               static_cast<intptr_t>(MakeLong(mods, vk)));
    impl->Pump();
    return true;
}

void SimDesktop::TakeHotKey(uint32_t modifiers, uint32_t vk) {
    impl->WakeHeldTimers();
    const int id = static_cast<int>(impl->hotKeys.size()) + 1;
    // From now on RegisterHotKey refuses this combination, which lets a test play the case of a
    // key already in use.
    impl->hotKeys.push_back({impl->OtherProgram(), id, modifiers & 0xF, vk});
}

std::vector<SimDesktop::HotKeyRegistration> SimDesktop::HotKeysOf(WindowHandle window) const {
    std::vector<HotKeyRegistration> result;
    for (const auto& r : impl->hotKeys) {
        if (r.window == window) {
            result.push_back(r);
        }
    }
    return result;
}

void SimDesktop::MoveCursor(Point screenPoint) {
    impl->WakeHeldTimers();
    // Must come first: ClientPoint is given only a window and works from the stored cursor
    // position.
    impl->cursorPos = screenPoint;
    // The program hears of a move only while it has the mouse captured; otherwise just the
    // position changes.
    if (impl->capture && impl->Live(impl->TopLevelOf(*impl->capture))) {
        const Point p = impl->ClientPoint(*impl->capture);
        impl->Deliver(*impl->capture, Msg::MouseMove, IsKeyDown(kVkLButton) ? kMkLButton : 0,
                      static_cast<intptr_t>(
                          MakeLong(static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y))));
    }
    impl->Pump();
}

namespace {

bool TakesMouse(const SimWindow* window) {
    // Hidden windows and those with the Transparent style let the mouse through. A null window
    // counts as not taking it, so callers can pass the result of Live directly.
    return window && window->visible && !(window->exStyle & ExStyle::Transparent);
}

}  // namespace

bool SimDesktop::LeftButtonDown() {
    impl->WakeHeldTimers();
    if (!TakesMouse(impl->Live(impl->mainWindow))) {
        return false;
    }
    // Before the delivery, so a handler that queries the button finds it down. If the main window
    // does not take the mouse, the method has already returned and the button state is untouched.
    KeyDown(kVkLButton);
    const Point p = impl->ClientPoint(impl->mainWindow);
    impl->Deliver(
        impl->mainWindow, Msg::LButtonDown, kMkLButton,
        static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y))));
    impl->Pump();
    return true;
}

void SimDesktop::LeftButtonUp() {
    impl->WakeHeldTimers();
    // The button goes up even if no window receives the message below.
    KeyUp(kVkLButton);
    WindowHandle target = kNoWindow;
    if (impl->capture && impl->Live(impl->TopLevelOf(*impl->capture))) {
        // Capture comes before the test for visibility, so a drag can end even if the main window
        // has since been hidden or made transparent.
        target = *impl->capture;
    } else if (TakesMouse(impl->Live(impl->mainWindow))) {
        target = impl->mainWindow;
    }
    if (target != kNoWindow) {
        const Point p = impl->ClientPoint(impl->TopLevelOf(target));
        impl->Deliver(target, Msg::LButtonUp, 0,
                      static_cast<intptr_t>(
                          MakeLong(static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y))));
    }
    impl->Pump();
}

bool SimDesktop::RightClickMainWindow() {
    impl->WakeHeldTimers();
    if (!TakesMouse(impl->Live(impl->mainWindow))) {
        return false;
    }
    const Point p = impl->ClientPoint(impl->mainWindow);
    impl->Deliver(
        impl->mainWindow, Msg::RButtonDown, kMkRButton,
        static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y))));
    impl->Pump();
    return true;
}

bool SimDesktop::RightClickEditControl() {
    impl->WakeHeldTimers();
    if (!TakesMouse(impl->Live(impl->mainWindow))) {
        return false;
    }
    const WindowHandle edit = EditControl();
    // Only a subclassed edit control has an object of the program to receive the click. Without
    // one nothing is delivered, yet the result is true because the main window took the mouse.
    if (impl->subclassed.count(edit)) {
        const SimControl& control = Control(edit);
        const Point p = impl->ClientPoint(impl->mainWindow);
        // Turns main window coordinates into those of the control: a point at 50, 40 with the
        // control's corner at 30, 10 becomes 20, 30.
        const Point inEdit{p.x - control.rect.left, p.y - control.rect.top};
        impl->Deliver(edit, Msg::RButtonDown, kMkRButton,
                      static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(inEdit.x),
                                                     static_cast<uint32_t>(inEdit.y))));
    }
    impl->Pump();
    return true;
}

std::optional<WindowHandle> SimDesktop::CaptureWindow() const {
    return impl->capture;
}

// ============================================================================================
// Platform: focus, input, screen
// ============================================================================================

WindowHandle SimDesktop::GetForegroundWindow() {
    calls.push_back("GetForegroundWindow");
    return impl->foreground;
}

// The active window and the focus are per program: while another program's window is
// active, the program sees none.
WindowHandle SimDesktop::GetActiveWindow() {
    calls.push_back("GetActiveWindow");
    return impl->IsProgramWindow(impl->active) ? impl->active : kNoWindow;
}

WindowHandle SimDesktop::GetFocus() {
    calls.push_back("GetFocus");
    return impl->IsProgramWindow(impl->TopLevelOf(impl->focus)) ? impl->focus : kNoWindow;
}

bool SimDesktop::SetForegroundWindow(WindowHandle window) {
    calls.push_back("SetForegroundWindow");
    if (!impl->Live(window)) {
        return false;
    }
    impl->ChangeActivation(window, Wa::Active);
    return true;
}

int16_t SimDesktop::GetAsyncKeyState(uint32_t virtualKey) {
    calls.push_back("GetAsyncKeyState");
    KeyState& key = impl->keys[virtualKey];
    // Bit 15 says the key is down now, bit 0 that it was pressed since the last query, and reading
    // clears the latter. After KeyDown the first query gives 0x8001 and the second 0x8000. As
    // int16_t a key that is down is negative.
    const uint16_t state = (key.down ? 0x8000 : 0) | (key.pressedSinceQuery ? 0x0001 : 0);
    key.pressedSinceQuery = false;
    return static_cast<int16_t>(state);
}

Point SimDesktop::GetCursorPos() {
    calls.push_back("GetCursorPos");
    return impl->cursorPos;
}

int SimDesktop::GetSystemMetrics(int index) {
    calls.push_back("GetSystemMetrics");
    switch (index) {
        case Sm::CxScreen:
            return primaryScreen.Width();
        case Sm::CyScreen:
            return primaryScreen.Height();
        case Sm::CxIcon:
        case Sm::CyIcon:
            return 32;
        case Sm::XVirtualScreen:
            return virtualScreen.left;
        case Sm::YVirtualScreen:
            return virtualScreen.top;
        case Sm::CxVirtualScreen:
            return virtualScreen.Width();
        case Sm::CyVirtualScreen:
            return virtualScreen.Height();
        default:
            return 0;
    }
}

void SimDesktop::SetCapture(WindowHandle window) {
    calls.push_back("SetCapture");
    // For a window that is gone, the call changes nothing and an earlier capture stays in force.
    if (impl->Live(impl->TopLevelOf(window))) {
        impl->capture = window;
    }
}

void SimDesktop::ReleaseCapture() {
    calls.push_back("ReleaseCapture");
    impl->capture.reset();
}

void SimDesktop::SetCursor(Cursor newCursor) {
    calls.push_back("SetCursor");
    cursor = newCursor;
}

// ============================================================================================
// Platform: timers and hot keys
// ============================================================================================

bool SimDesktop::SetTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs) {
    calls.push_back("SetTimer");
    if (!impl->Live(window)) {
        return false;
    }
    SimTimer& timer = impl->timers[{window, id}];
    // The hold has to end before periodMs is overwritten, because the skipped periods are counted
    // with the old period.
    if (timer.hold.Held()) {
        impl->Resume(timer, clockMs);
    }
    // Besides matching the real limit, a period above zero keeps Advance finite: with 0 the timer
    // would be due again at once and the clock would never get past it.
    timer.periodMs = std::max(elapseMs, kMinTimerMs);
    timer.dueMs = clockMs + timer.periodMs;  // the same id again starts the period afresh
    // A restarted timer goes behind the others that are due at the same moment.
    timer.sequence = ++impl->timerSequence;
    return true;
}

// Not in `calls`: a hold changes nothing the user sees, and the tests that count each
// tick's calls run with holds on and off.
void SimDesktop::HoldTimer(WindowHandle window, uintptr_t id, uint32_t maxMs) {
    auto it = impl->timers.find({window, id});
    // A timer already held is left alone, so repeated calls do not shift the start of the hold.
    if (!holdIdleTicks || it == impl->timers.end() || it->second.hold.Held()) {
        return;
    }
    SimTimer& timer = it->second;
    timer.hold.Begin(clockMs);
    timer.holdUntilMs = clockMs + maxMs;
}

uint32_t SimDesktop::TakeHeldTicks(WindowHandle window, uintptr_t id) {
    auto it = impl->timers.find({window, id});
    if (it == impl->timers.end()) {
        return 0;
    }
    return it->second.hold.TakeSkipped();
}

int64_t SimDesktop::HeldTicksSkipped() const {
    // The field covers holds that have ended, added up by Resume. The loop adds the periods passed
    // in holds still running, without ending them.
    int64_t skipped = heldTicksSkipped;
    for (const auto& [key, timer] : impl->timers) {
        skipped += timer.hold.PeriodsPassed(clockMs, timer.periodMs);
    }
    return skipped;
}

void SimDesktop::Impl::WakeHeldTimers() {
    for (auto& [key, timer] : timers) {
        if (timer.hold.Held()) {
            Resume(timer, desk.clockMs);
        }
    }
}

void SimDesktop::Impl::Resume(SimTimer& timer, int64_t nowMs) {
    // The firing grid survives the hold. If the hold began as the timer fired at 1000 with period
    // 100 and ends at 1250, two periods were skipped and the next firing is due at 1300.
    const imitation::TimerHold::Wake wake = timer.hold.End(nowMs, timer.periodMs);
    desk.heldTicksSkipped += wake.periodsSkipped;
    timer.dueMs = nowMs + wake.nextInMs;
}

bool SimDesktop::RegisterHotKey(WindowHandle window, int id, uint32_t modifiers,
                                uint32_t virtualKey) {
    calls.push_back("RegisterHotKey");
    const uint32_t mods = modifiers & 0xF;
    for (const auto& r : impl->hotKeys) {
        // Two separate reasons to refuse: the combination belongs to someone already, whichever
        // window that is, or this window already uses the id for another hot key.
        if ((r.modifiers == mods && r.vk == virtualKey) || (r.window == window && r.id == id)) {
            return false;
        }
    }
    // kNoWindow is allowed and registers a hot key that belongs to no window.
    if (window != kNoWindow && !impl->Live(window)) {
        return false;
    }
    impl->hotKeys.push_back({window, id, mods, virtualKey});
    return true;
}

bool SimDesktop::UnregisterHotKey(WindowHandle window, int id) {
    calls.push_back("UnregisterHotKey");
    // Ids are unique only within a window, so both must match; the same id under another window
    // stays registered.
    auto it = std::find_if(impl->hotKeys.begin(), impl->hotKeys.end(),
                           [&](const auto& r) { return r.window == window && r.id == id; });
    if (it == impl->hotKeys.end()) {
        return false;
    }
    impl->hotKeys.erase(it);
    return true;
}

}  // namespace kestrio::sim
