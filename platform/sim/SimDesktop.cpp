// The simulated desktop: windows, messages, focus, input, timers, hot keys, tray, menus,
// message boxes, files, time and traces. The clipboard and its viewer chain are in
// SimClipboard.cpp, the program's own start and end in SimProgram.cpp.
#include "SimDesktop.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "SimImpl.h"
#include "shell/Text.h"
#include "shell/Wnd.h"

namespace kestrio::sim {

namespace {

constexpr const char* kProgram = "kestrio";
constexpr uintptr_t kMkLButton = 0x0001;
constexpr uintptr_t kMkRButton = 0x0002;
constexpr uintptr_t kSizeRestored = 0;
constexpr uintptr_t kSizeMinimized = 1;
constexpr uint32_t kVkLButton = 0x01;
constexpr uint32_t kVkReturn = 0x0D;
// The desktop never lets a timer run faster than this, as the real one does not.
constexpr uint32_t kMinTimerMs = 10;
// Any nonzero value serves: the program only tells "a menu" from "no menu".
constexpr intptr_t kOpenMenuHandle = 0x4D454E55;

// Dialog units to pixels: one fixed conversion for every template (a 6 x 13 pixel
// average character, as for a 9-point dialog font), x * 3 / 2 and y * 13 / 8.
Rect DialogUnitsToPixels(int x, int y, int cx, int cy) {
    const int left = x * 3 / 2;
    const int top = y * 13 / 8;
    return Rect{left, top, left + cx * 3 / 2, top + cy * 13 / 8};
}

bool IsMinimizedShow(uint32_t showCmd) {
    return showCmd == Sw::ShowMinimized || showCmd == 6 /* SW_MINIMIZE */ ||
           showCmd == 7 /* SW_SHOWMINNOACTIVE */;
}

[[noreturn]] void Misuse(const std::string& what) {
    throw std::logic_error("SimDesktop: " + what);
}

}  // namespace

// ============================================================================================
// Impl: windows and messages
// ============================================================================================

WindowHandle SimDesktop::Impl::NewHandle() {
    const WindowHandle handle = nextHandle;
    nextHandle += 0x10;
    return handle;
}

SimWindow* SimDesktop::Impl::Find(WindowHandle window) {
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

SimWindow* SimDesktop::Impl::Live(WindowHandle window) {
    SimWindow* found = Find(window);
    return found && !found->destroyed ? found : nullptr;
}

SimControl* SimDesktop::Impl::FindControl(WindowHandle control) {
    auto it = controls.find(control);
    if (it == controls.end()) {
        return nullptr;
    }
    SimWindow* parent = Find(it->second.window);
    if (!parent) {
        return nullptr;
    }
    auto c = parent->controls.find(it->second.key);
    return c == parent->controls.end() ? nullptr : &c->second;
}

WindowHandle SimDesktop::Impl::TopLevelOf(WindowHandle handle) const {
    if (windows.count(handle)) {
        return handle;
    }
    auto it = controls.find(handle);
    return it == controls.end() ? kNoWindow : it->second.window;
}

bool SimDesktop::Impl::IsProgramWindow(WindowHandle window) {
    SimWindow* found = Live(window);
    return found && found->program == kProgram && found->wnd;
}

WindowHandle SimDesktop::Impl::OtherProgram() {
    if (otherProgram == kNoWindow) {
        otherProgram = NewHandle();
        SimWindow& window = windows[otherProgram];
        window.handle = otherProgram;
        window.program = "other";
    }
    return otherProgram;
}

Point SimDesktop::Impl::ClientPoint(WindowHandle window) const {
    auto it = windows.find(window);
    if (it == windows.end()) {
        return cursorPos;
    }
    const Rect& r = it->second.placement.normalPosition;
    return Point{cursorPos.x - r.left, cursorPos.y - r.top};
}

intptr_t SimDesktop::Impl::Deliver(WindowHandle to, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
    const WindowHandle top = TopLevelOf(to);
    if (to == kNoWindow || !Live(top)) {
        return 0;  // a send to a window that is gone does nothing
    }
    if (message != Msg::Timer) {
        WakeHeldTimers();
    }
    const bool chainMessage = message == Msg::DrawClipboard || message == Msg::ChangeCbChain;
    if (chainMessage) {
        // A chain whose members point round in a circle would pass a message on forever; a
        // real desktop would hang. Cut it where it reaches a window already handling it.
        const auto key = std::make_pair(to, message);
        if (std::find(chainInFlight.begin(), chainInFlight.end(), key) != chainInFlight.end()) {
            ++droppedChainMessages;
            return 0;
        }
        if (message == Msg::DrawClipboard) {
            ++drawReceived[to];
        } else {
            changeReceived[to].push_back(
                {static_cast<WindowHandle>(wParam), static_cast<WindowHandle>(lParam)});
        }
        chainInFlight.push_back(key);
    }
    struct Scope {
        Impl& impl;
        bool chain;
        ~Scope() {
            --impl.depth;
            if (chain) {
                impl.chainInFlight.pop_back();
            }
        }
    };
    intptr_t result = 0;
    {
        ++depth;
        Scope scope{*this, chainMessage};
        if (viewers.count(to)) {
            result = ForeignViewerProc(to, message, wParam, lParam);
        } else if (controls.count(to)) {
            auto sub = subclassed.find(to);
            if (sub != subclassed.end()) {
                result = sub->second->WindowProc(message, wParam, lParam);
            }
        } else if (CWnd* wnd = Find(to)->wnd) {
            result = wnd->WindowProc(message, wParam, lParam);
        }
    }
    Pump();
    return result;
}

bool SimDesktop::Impl::Post(WindowHandle to, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (to == kNoWindow || !Live(TopLevelOf(to))) {
        return false;
    }
    queue.push_back({to, message, wParam, lParam});
    return true;
}

void SimDesktop::Impl::Pump() {
    if (depth != floor || pumpingFloor == floor) {
        return;
    }
    struct Restore {
        int& value;
        int saved;
        ~Restore() { value = saved; }
    } restore{pumpingFloor, pumpingFloor};
    pumpingFloor = floor;
    for (;;) {
        FinishEndedMain();
        if (queue.empty()) {
            break;
        }
        const PostedMessage m = queue.front();
        queue.pop_front();
        Deliver(m.to, m.message, m.wParam, m.lParam);
    }
}

void SimDesktop::Impl::FinishEndedMain() {
    // The main window's modal run notices EndDialog once the message being handled returns to
    // it, and then destroys the window.
    SimWindow* main = Live(mainWindow);
    if (main && main->endResult && floor == mainLoopFloor && depth == floor) {
        Destroy(mainWindow);
    }
}

WindowHandle SimDesktop::Impl::CreateFromTemplate(CDialog& dialog, const DialogTemplate& tmpl,
                                                  WindowHandle parent, CKestrioDlg* asMain) {
    const WindowHandle handle = NewHandle();
    SimWindow& window = windows[handle];
    window.handle = handle;
    window.program = kProgram;
    window.wnd = &dialog;
    window.parent = parent;
    window.templateId = tmpl.id;
    window.title = std::u16string(tmpl.caption);
    window.exStyle = tmpl.exStyle;
    window.topmost = (tmpl.exStyle & ExStyle::Topmost) != 0;
    window.placement.normalPosition = DialogUnitsToPixels(tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
    int unnamed = 0;
    for (const ControlTemplate& c : tmpl.controls) {
        SimControl control;
        control.handle = NewHandle();
        control.id = c.id;
        control.kind = c.kind;
        control.style = c.style;
        control.text = std::u16string(c.text);
        control.rect = DialogUnitsToPixels(c.x, c.y, c.cx, c.cy);
        control.visible = (c.style & Style::Visible) != 0;
        // Labels without an id share -1 in the template; each keeps a key of its own.
        const int key = c.id >= 0 ? c.id : --unnamed;
        controls[control.handle] = {handle, key};
        controlStyles[control.handle] = c.style;
        tabOrder[handle].push_back(control.handle);
        window.controls[key] = std::move(control);
    }
    BringToTop(handle);
    dialog.m_hWnd = handle;
    if (asMain) {
        mainWindow = handle;
        mainDlg = asMain;
    }
    {
        Batch batch(*this);
        dialog.OnInitDialog();
        // A template that asks for a visible window is shown once its initialisation is done.
        if (tmpl.style & Style::Visible) {
            Find(handle)->visible = true;
        }
    }
    return handle;
}

void SimDesktop::Impl::Destroy(WindowHandle handle) {
    if (!Live(handle)) {
        return;
    }
    {
        // WM_DESTROY runs inside the destruction: nothing posted meanwhile is delivered before
        // the window is gone.
        ++depth;
        struct Down {
            int& d;
            ~Down() { --d; }
        } down{depth};
        Deliver(handle, Msg::Destroy, 0, 0);
    }
    SimWindow& window = *Find(handle);
    window.destroyed = true;
    window.visible = false;
    for (auto it = timers.begin(); it != timers.end();) {
        it = it->first.first == handle ? timers.erase(it) : std::next(it);
    }
    std::erase_if(hotKeys, [&](const HotKeyRegistration& r) { return r.window == handle; });
    if (capture && TopLevelOf(*capture) == handle) {
        capture.reset();
    }
    for (WindowHandle* h : {&focus, &active, &foreground}) {
        if (TopLevelOf(*h) == handle) {
            *h = kNoWindow;
        }
    }
    for (WindowHandle control : tabOrder[handle]) {
        subclassed.erase(control);
    }
    // Owned windows go with their owner, after it.
    std::vector<WindowHandle> owned;
    for (const auto& [h, w] : windows) {
        if (w.parent == handle && !w.destroyed) {
            owned.push_back(h);
        }
    }
    for (WindowHandle h : owned) {
        Destroy(h);
    }
}

void SimDesktop::Impl::BringToTop(WindowHandle window) {
    SimWindow* w = Find(window);
    if (!w) {
        return;
    }
    std::erase(zOrder, window);
    auto pos = zOrder.begin();
    if (!w->topmost) {
        pos = std::find_if(zOrder.begin(), zOrder.end(),
                           [&](WindowHandle h) { return !windows[h].topmost; });
    }
    zOrder.insert(pos, window);
}

WindowHandle SimDesktop::Impl::FirstFocusable(WindowHandle window) {
    if (!IsProgramWindow(window)) {
        return window;
    }
    for (WindowHandle control : tabOrder[window]) {
        const SimControl* c = FindControl(control);
        if (c && c->visible && c->kind != ControlKind::Static && c->kind != ControlKind::GroupBox) {
            return control;
        }
    }
    return window;
}

void SimDesktop::Impl::ChangeActivation(WindowHandle window, uint32_t state) {
    const WindowHandle old = active;
    foreground = window;
    BringToTop(window);
    if (old != window || TopLevelOf(focus) != window) {
        focus = FirstFocusable(window);
    }
    if (old == window) {
        return;
    }
    active = window;
    // The state is settled first; then the window that lost the activation hears of it,
    // then the one that gained it, each with the other window in lParam.
    Batch batch(*this);
    if (IsProgramWindow(old)) {
        Deliver(old, Msg::Activate, MakeLong(Wa::Inactive, Find(old)->iconic ? 1 : 0),
                static_cast<intptr_t>(window));
    }
    if (IsProgramWindow(window)) {
        Deliver(window, Msg::Activate, MakeLong(state, Find(window)->iconic ? 1 : 0),
                static_cast<intptr_t>(old));
    }
}

void SimDesktop::Impl::ApplyPlacement(WindowHandle handle, const WindowPlacement& placement) {
    SimWindow* window = Live(handle);
    if (!window) {
        return;
    }
    const Rect before = window->placement.normalPosition;
    window->placement = placement;
    window->iconic = IsMinimizedShow(placement.showCmd);
    const Rect& after = placement.normalPosition;
    if (after.Width() != before.Width() || after.Height() != before.Height()) {
        // The window has no frame in the simulation: its client area is its rectangle.
        Deliver(handle, Msg::Size, window->iconic ? kSizeMinimized : kSizeRestored,
                static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(after.Width()),
                                               static_cast<uint32_t>(after.Height()))));
    }
}

// ============================================================================================
// SimDesktop: the test API
// ============================================================================================

SimDesktop::SimDesktop() : impl(std::make_unique<Impl>(*this)) {}

SimDesktop::~SimDesktop() {
    // The controller goes first, while the desktop it may still call exists.
    impl->ownedDlg.reset();
}

bool SimDesktop::Running() const {
    auto it = impl->windows.find(impl->mainWindow);
    return it != impl->windows.end() && !it->second.destroyed;
}

int SimDesktop::DroppedChainMessages() const {
    return impl->droppedChainMessages;
}

void SimDesktop::Advance(uint32_t ms) {
    const int64_t target = clockMs + ms;
    // A held timer's next event is the end of its hold, which fires nothing.
    auto eventMs = [](const SimTimer& timer) {
        return timer.held ? timer.holdUntilMs : timer.dueMs;
    };
    for (;;) {
        auto next = impl->timers.end();
        for (auto it = impl->timers.begin(); it != impl->timers.end(); ++it) {
            if (eventMs(it->second) > target) {
                continue;
            }
            if (next == impl->timers.end() || eventMs(it->second) < eventMs(next->second) ||
                (eventMs(it->second) == eventMs(next->second) &&
                 it->second.sequence < next->second.sequence)) {
                next = it;
            }
        }
        if (next == impl->timers.end()) {
            break;
        }
        if (next->second.held) {
            clockMs = std::max(clockMs, next->second.holdUntilMs);
            impl->Resume(next->second, clockMs);
            continue;
        }
        const auto [window, id] = next->first;
        clockMs = std::max(clockMs, next->second.dueMs);
        next->second.dueMs = clockMs + next->second.periodMs;
        impl->Deliver(window, Msg::Timer, id, 0);
    }
    clockMs = std::max(clockMs, target);
    impl->Pump();
}

void SimDesktop::Tick(int count) {
    for (int i = 0; i < count; ++i) {
        auto it = impl->timers.find({impl->mainWindow, kTimerId});
        if (it == impl->timers.end()) {
            return;
        }
        // While held, the moment of the next firing that the hold skips.
        const SimTimer& timer = it->second;
        const int64_t dueMs =
            timer.held ? timer.heldSinceMs +
                             ((clockMs - timer.heldSinceMs) / timer.periodMs + 1) * timer.periodMs
                       : timer.dueMs;
        Advance(static_cast<uint32_t>(std::max<int64_t>(0, dueMs - clockMs)));
    }
}

WindowHandle SimDesktop::CreateForeignWindow(const std::string& program) {
    impl->WakeHeldTimers();
    const WindowHandle handle = impl->NewHandle();
    SimWindow& window = impl->windows[handle];
    window.handle = handle;
    window.program = program;
    window.visible = true;
    window.placement.normalPosition = Rect{100, 100, 600, 400};
    impl->BringToTop(handle);
    return handle;
}

void SimDesktop::Activate(WindowHandle window, bool byClick) {
    impl->WakeHeldTimers();
    if (!impl->Live(window)) {
        Misuse("Activate of an unknown window");
    }
    impl->ChangeActivation(window, byClick ? Wa::ClickActive : Wa::Active);
    impl->Pump();
}

void SimDesktop::SetFocusTo(WindowHandle window) {
    impl->WakeHeldTimers();
    if (!impl->Live(impl->TopLevelOf(window))) {
        Misuse("SetFocusTo an unknown window");
    }
    impl->focus = window;
}

WindowHandle SimDesktop::MainWindow() const {
    return impl->mainWindow;
}

WindowHandle SimDesktop::EditControl() const {
    auto it = impl->windows.find(impl->mainWindow);
    if (it == impl->windows.end()) {
        return kNoWindow;
    }
    auto c = it->second.controls.find(Res::Edit);
    return c == it->second.controls.end() ? kNoWindow : c->second.handle;
}

WindowHandle SimDesktop::ListWindow() const {
    for (const auto& [handle, window] : impl->windows) {
        if (window.program == kProgram && window.templateId == Res::ListDialog &&
            !window.destroyed) {
            return handle;
        }
    }
    return kNoWindow;
}

WindowHandle SimDesktop::ListBoxControl() const {
    auto it = impl->windows.find(ListWindow());
    if (it == impl->windows.end()) {
        return kNoWindow;
    }
    auto c = it->second.controls.find(Res::ListBox);
    return c == it->second.controls.end() ? kNoWindow : c->second.handle;
}

const SimWindow& SimDesktop::Window(WindowHandle window) const {
    auto it = impl->windows.find(window);
    if (it == impl->windows.end()) {
        Misuse("no window " + std::to_string(window));
    }
    return it->second;
}

SimWindow& SimDesktop::MutableWindow(WindowHandle window) {
    return const_cast<SimWindow&>(Window(window));
}

const SimControl& SimDesktop::Control(WindowHandle control) const {
    SimControl* found = impl->FindControl(control);
    if (!found) {
        Misuse("no control " + std::to_string(control));
    }
    return *found;
}

SimControl& SimDesktop::MutableControl(WindowHandle control) {
    return const_cast<SimControl&>(Control(control));
}

std::vector<WindowHandle> SimDesktop::ZOrder() const {
    std::vector<WindowHandle> order;
    for (WindowHandle h : impl->zOrder) {
        if (!impl->windows.at(h).destroyed) {
            order.push_back(h);
        }
    }
    return order;
}

void SimDesktop::KeyDown(uint32_t vk) {
    impl->WakeHeldTimers();
    KeyState& key = impl->keys[vk];
    key.down = true;
    key.pressedSinceQuery = true;
}

void SimDesktop::KeyUp(uint32_t vk) {
    impl->WakeHeldTimers();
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
    if (!impl->IsProgramWindow(top)) {
        return false;
    }
    auto* dialog = dynamic_cast<CDialog*>(impl->Find(top)->wnd);
    bool consumed = false;
    {
        Impl::Batch batch(*impl);
        if (dialog) {
            consumed = dialog->PreTranslateMessage(Msg::KeyDown, target, vk, 0);
        }
        if (!consumed) {
            // The dialog manager's keys: Escape cancels a dialog, Enter presses its default
            // button unless the focus is on an edit control that takes Enter as a new line.
            const auto style = impl->controlStyles.find(target);
            const bool wantsReturn =
                style != impl->controlStyles.end() && (style->second & Style::EsWantReturn) != 0;
            if (dialog && vk == Vk::Escape) {
                impl->Deliver(top, Msg::Command, MakeLong(Id::Cancel, 0), 0);
            } else if (dialog && vk == kVkReturn && !wantsReturn) {
                impl->Deliver(top, Msg::Command, MakeLong(Id::Ok, 0), 0);
            } else if (impl->controls.count(target)) {
                impl->Deliver(target, Msg::KeyDown, vk, 0);
            }
        }
    }
    return consumed;
}

void SimDesktop::TypeText(const std::u16string& text) {
    impl->WakeHeldTimers();
    SimControl* control = impl->FindControl(impl->focus);
    if (!control || control->kind != ControlKind::Edit) {
        Misuse("TypeText without an edit control in focus");
    }
    SetEditByUser(impl->TopLevelOf(impl->focus), control->id, text);
}

bool SimDesktop::PressHotKey(uint32_t modifiers, uint32_t vk) {
    impl->WakeHeldTimers();
    const uint32_t mods = modifiers & 0xF;
    auto it = std::find_if(impl->hotKeys.begin(), impl->hotKeys.end(),
                           [&](const auto& r) { return r.modifiers == mods && r.vk == vk; });
    if (it == impl->hotKeys.end()) {
        return false;
    }
    impl->Post(it->window, Msg::HotKey, static_cast<uintptr_t>(it->id),
               static_cast<intptr_t>(MakeLong(mods, vk)));
    impl->Pump();
    return true;
}

void SimDesktop::TakeHotKey(uint32_t modifiers, uint32_t vk) {
    impl->WakeHeldTimers();
    const int id = static_cast<int>(impl->hotKeys.size()) + 1;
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
    impl->cursorPos = screenPoint;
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
    return window && window->visible && !(window->exStyle & ExStyle::Transparent);
}

}  // namespace

bool SimDesktop::LeftButtonDown() {
    impl->WakeHeldTimers();
    if (!TakesMouse(impl->Live(impl->mainWindow))) {
        return false;
    }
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
    KeyUp(kVkLButton);
    WindowHandle target = kNoWindow;
    if (impl->capture && impl->Live(impl->TopLevelOf(*impl->capture))) {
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
    if (impl->subclassed.count(edit)) {
        const SimControl& control = Control(edit);
        const Point p = impl->ClientPoint(impl->mainWindow);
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

void SimDesktop::ResizeMainWindow(int cx, int cy) {
    impl->WakeHeldTimers();
    SimWindow* main = impl->Live(impl->mainWindow);
    if (!main) {
        Misuse("ResizeMainWindow without a main window");
    }
    Rect& r = main->placement.normalPosition;
    r.right = r.left + cx;
    r.bottom = r.top + cy;
    impl->Deliver(
        impl->mainWindow, Msg::Size, kSizeRestored,
        static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy))));
    impl->Pump();
}

const NotifyIconData& SimDesktop::TrayIcon() const {
    if (!trayIcon) {
        Misuse("no tray icon");
    }
    return *trayIcon;
}

void SimDesktop::ClickTray(uint32_t mouseMessage) {
    impl->WakeHeldTimers();
    if (!trayIcon) {
        return;
    }
    impl->Deliver(trayIcon->hWnd, trayIcon->uCallbackMessage, trayIcon->uID,
                  static_cast<intptr_t>(mouseMessage));
    impl->Pump();
}

void SimDesktop::SetTrackbar(WindowHandle dialog, int id, int position) {
    impl->WakeHeldTimers();
    SimControl& control = DialogControl(dialog, id);
    control.trackPos =
        std::clamp(position, control.trackMin, std::max(control.trackMin, control.trackMax));
}

void SimDesktop::ClickCheckBox(WindowHandle dialog, int id) {
    impl->WakeHeldTimers();
    SimControl& control = DialogControl(dialog, id);
    control.check = control.check == Bst::Checked ? Bst::Unchecked : Bst::Checked;
    impl->Deliver(dialog, Msg::Command, MakeLong(static_cast<uint32_t>(id), Notify::ButtonClicked),
                  static_cast<intptr_t>(control.handle));
    impl->Pump();
}

void SimDesktop::SetHotKeyControl(WindowHandle dialog, int id, uint32_t word) {
    impl->WakeHeldTimers();
    DialogControl(dialog, id).hotKeyWord = word;
}

void SimDesktop::SetEditByUser(WindowHandle dialog, int id, const std::u16string& text) {
    impl->WakeHeldTimers();
    SimControl& control = DialogControl(dialog, id);
    control.text = text;
    impl->Deliver(dialog, Msg::Command, MakeLong(static_cast<uint32_t>(id), Notify::EditChange),
                  static_cast<intptr_t>(control.handle));
    impl->Pump();
}

void SimDesktop::PressButton(WindowHandle dialog, int id) {
    impl->WakeHeldTimers();
    SimWindow* window = impl->Live(dialog);
    if (!window) {
        Misuse("PressButton on a window that is gone");
    }
    auto c = window->controls.find(id);
    if (c == window->controls.end() && id != Id::Ok && id != Id::Cancel) {
        Misuse("PressButton: no control " + std::to_string(id));
    }
    const WindowHandle button = c == window->controls.end() ? kNoWindow : c->second.handle;
    impl->Deliver(dialog, Msg::Command, MakeLong(static_cast<uint32_t>(id), Notify::ButtonClicked),
                  static_cast<intptr_t>(button));
    impl->Pump();
}

SimControl& SimDesktop::DialogControl(WindowHandle dialog, int id) {
    SimWindow* window = impl->Find(dialog);
    if (!window) {
        Misuse("no dialog " + std::to_string(dialog));
    }
    auto c = window->controls.find(id);
    if (c == window->controls.end()) {
        Misuse("dialog has no control " + std::to_string(id));
    }
    return c->second;
}

std::vector<std::string> SimDesktop::TracesContaining(const std::string& needle) const {
    std::vector<std::string> found;
    for (const auto& t : traces) {
        if (t.find(needle) != std::string::npos) {
            found.push_back(t);
        }
    }
    return found;
}

// ============================================================================================
// Platform: messages, dialogs and windows
// ============================================================================================

intptr_t SimDesktop::SendMessage(WindowHandle to, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) {
    calls.push_back("SendMessage");
    return impl->Deliver(to, message, wParam, lParam);
}

bool SimDesktop::PostMessage(WindowHandle to, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    calls.push_back("PostMessage");
    return impl->Post(to, message, wParam, lParam);
}

intptr_t SimDesktop::DefWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t) {
    calls.push_back("DefWindowProc");
    return 0;
}

WindowHandle SimDesktop::CreateDialogWindow(CDialog& dialog, const DialogTemplate& tmpl,
                                            WindowHandle parent) {
    calls.push_back("CreateDialogWindow");
    return impl->CreateFromTemplate(dialog, tmpl, parent, nullptr);
}

int SimDesktop::DoModal(CDialog& dialog, const DialogTemplate& tmpl, WindowHandle owner) {
    calls.push_back("DoModal");
    const bool isMain = tmpl.id == Res::MainDialog;
    // Without an owner a dialog belongs to the application's main window, as in the
    // framework the program was written for.
    if (owner == kNoWindow && !isMain && impl->Live(impl->mainWindow)) {
        owner = impl->mainWindow;
    }
    // Template 102 is the program's main window: the dialog run on it is the controller.
    const WindowHandle handle = impl->CreateFromTemplate(
        dialog, tmpl, owner, isMain ? static_cast<CKestrioDlg*>(&dialog) : nullptr);
    if (isMain) {
        impl->ChangeActivation(handle, Wa::Active);
    }
    {
        Impl::ModalLoop loop(*impl);
        const int savedMainFloor = impl->mainLoopFloor;
        if (isMain) {
            impl->mainLoopFloor = impl->floor;
        }
        struct RestoreMainFloor {
            int& value;
            int saved;
            ~RestoreMainFloor() { value = saved; }
        } restoreMainFloor{impl->mainLoopFloor, savedMainFloor};
        impl->Pump();
        if (isMain) {
            if (mainLoop) {
                mainLoop(*this);
            }
        } else if (dialogAnswer && impl->Live(handle)) {
            dialogAnswer(*this, handle);
        }
        impl->Pump();
    }
    SimWindow& window = *impl->Find(handle);
    if (!window.endResult) {
        window.endResult = Id::Cancel;
    }
    impl->Destroy(handle);
    if (isMain) {
        // The controller of a modal run is the caller's, and ends with the call.
        impl->mainDlg = nullptr;
    }
    return *window.endResult;
}

void SimDesktop::EndDialog(WindowHandle dialog, int result) {
    calls.push_back("EndDialog");
    SimWindow* window = impl->Live(dialog);
    if (!window) {
        return;
    }
    window->endResult = result;
    impl->FinishEndedMain();
}

void SimDesktop::SubclassDlgItem(CWnd& wnd, int controlId, WindowHandle dialog) {
    calls.push_back("SubclassDlgItem");
    const WindowHandle control = GetDlgItem(dialog, controlId);
    if (control == kNoWindow) {
        return;
    }
    impl->subclassed[control] = &wnd;
    wnd.m_hWnd = control;
}

WindowHandle SimDesktop::GetDlgItem(WindowHandle dialog, int controlId) {
    calls.push_back("GetDlgItem");
    SimWindow* window = impl->Live(dialog);
    if (!window) {
        return kNoWindow;
    }
    auto c = window->controls.find(controlId);
    return c == window->controls.end() ? kNoWindow : c->second.handle;
}

void SimDesktop::SetWindowText(WindowHandle window, const std::u16string& text) {
    calls.push_back("SetWindowText");
    // Setting a text from the program notifies nobody (no EN_CHANGE), unlike typing.
    if (SimControl* control = impl->FindControl(window)) {
        control->text = text;
    } else if (SimWindow* w = impl->Live(window)) {
        w->title = text;
    }
}

std::u16string SimDesktop::GetWindowText(WindowHandle window) {
    calls.push_back("GetWindowText");
    if (SimControl* control = impl->FindControl(window)) {
        return control->text;
    }
    if (SimWindow* w = impl->Live(window)) {
        return w->title;
    }
    return {};
}

void SimDesktop::ModifyStyleEx(WindowHandle window, uint32_t remove, uint32_t add) {
    calls.push_back("ModifyStyleEx");
    if (SimWindow* w = impl->Live(window)) {
        w->exStyle = (w->exStyle & ~remove) | add;
    }
}

void SimDesktop::SetIcon(WindowHandle window, int iconId, bool big) {
    calls.push_back("SetIcon");
    if (SimWindow* w = impl->Live(window)) {
        (big ? w->iconBig : w->iconSmall) = iconId;
    }
}

bool SimDesktop::SetLayeredWindowAttributes(WindowHandle window, uint32_t, uint8_t alpha,
                                            uint32_t flags) {
    calls.push_back("SetLayeredWindowAttributes");
    SimWindow* w = impl->Live(window);
    // Opacity exists only for a layered window; on any other the call has no effect.
    if (!w || !w->layered()) {
        return false;
    }
    if (flags & Lwa::Alpha) {
        w->alpha = alpha;
    }
    return true;
}

bool SimDesktop::SetWindowPosTopmost(WindowHandle window, int x, int y, int cx, int cy,
                                     uint32_t flags) {
    calls.push_back("SetWindowPosTopmost");
    SimWindow* w = impl->Live(window);
    if (!w) {
        return false;
    }
    w->topmost = true;
    impl->BringToTop(window);
    WindowPlacement placement = w->placement;
    Rect& r = placement.normalPosition;
    if (!(flags & Swp::NoMove)) {
        const int width = r.Width();
        const int height = r.Height();
        r = Rect{x, y, x + width, y + height};
    }
    if (!(flags & Swp::NoSize)) {
        r.right = r.left + cx;
        r.bottom = r.top + cy;
    }
    impl->ApplyPlacement(window, placement);
    if (!(flags & Swp::NoActivate)) {
        impl->ChangeActivation(window, Wa::Active);
    }
    return true;
}

WindowPlacement SimDesktop::GetWindowPlacement(WindowHandle window) {
    calls.push_back("GetWindowPlacement");
    SimWindow* w = impl->Live(window);
    return w ? w->placement : WindowPlacement{};
}

bool SimDesktop::SetWindowPlacement(WindowHandle window, const WindowPlacement& placement) {
    calls.push_back("SetWindowPlacement");
    if (!impl->Live(window)) {
        return false;
    }
    impl->ApplyPlacement(window, placement);
    return true;
}

bool SimDesktop::MoveWindow(WindowHandle window, int x, int y, int width, int height, bool) {
    calls.push_back("MoveWindow");
    if (SimControl* control = impl->FindControl(window)) {
        control->rect = Rect{x, y, x + width, y + height};
        return true;
    }
    SimWindow* w = impl->Live(window);
    if (!w) {
        return false;
    }
    WindowPlacement placement = w->placement;
    placement.normalPosition = Rect{x, y, x + width, y + height};
    impl->ApplyPlacement(window, placement);
    return true;
}

bool SimDesktop::ShowWindow(WindowHandle window, int command) {
    calls.push_back("ShowWindow");
    if (SimControl* control = impl->FindControl(window)) {
        const bool was = control->visible;
        control->visible = command != Sw::Hide;
        return was;
    }
    SimWindow* w = impl->Live(window);
    if (!w) {
        return false;
    }
    const bool was = w->visible;
    switch (command) {
        case Sw::Hide:
            w->visible = false;
            break;
        case Sw::ShowNoActivate:
        case 8:  // SW_SHOWNA
            w->visible = true;
            break;
        case Sw::ShowMinimized:
        case 6:  // SW_MINIMIZE
        case 7:  // SW_SHOWMINNOACTIVE
            w->visible = true;
            w->iconic = true;
            w->placement.showCmd = Sw::ShowMinimized;
            break;
        default:  // SW_SHOWNORMAL, SW_SHOW, SW_RESTORE, ...: shown and activated
            w->visible = true;
            if (command == Sw::ShowNormal || command == 9 /* SW_RESTORE */) {
                w->iconic = false;
                w->placement.showCmd = Sw::ShowNormal;
            }
            impl->ChangeActivation(window, Wa::Active);
            break;
    }
    return was;
}

bool SimDesktop::InvalidateRect(WindowHandle window, bool) {
    calls.push_back("InvalidateRect");
    if (SimWindow* w = impl->Live(window)) {
        ++w->invalidations;
        return true;
    }
    return impl->FindControl(window) != nullptr;
}

Rect SimDesktop::GetClientRect(WindowHandle window) {
    calls.push_back("GetClientRect");
    if (SimControl* control = impl->FindControl(window)) {
        return Rect{0, 0, control->rect.Width(), control->rect.Height()};
    }
    if (SimWindow* w = impl->Live(window)) {
        return Rect{0, 0, w->placement.normalPosition.Width(),
                    w->placement.normalPosition.Height()};
    }
    return Rect{};
}

bool SimDesktop::IsIconic(WindowHandle window) {
    calls.push_back("IsIconic");
    SimWindow* w = impl->Live(window);
    return w && w->iconic;
}

void SimDesktop::DrawIcon(WindowHandle window, int x, int y, int iconId) {
    calls.push_back("DrawIcon");
    drawnIcons.push_back({window, x, y, iconId});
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
    if (timer.held) {
        impl->Resume(timer, clockMs);
    }
    timer.periodMs = std::max(elapseMs, kMinTimerMs);
    timer.dueMs = clockMs + timer.periodMs;  // the same id again starts the period afresh
    timer.sequence = ++impl->timerSequence;
    return true;
}

// Not in `calls`: a hold changes nothing the user sees, and the tests that count each
// tick's calls run with holds on and off.
void SimDesktop::HoldTimer(WindowHandle window, uintptr_t id, uint32_t maxMs) {
    auto it = impl->timers.find({window, id});
    if (!holdIdleTicks || it == impl->timers.end() || it->second.held) {
        return;
    }
    SimTimer& timer = it->second;
    timer.held = true;
    timer.heldSinceMs = clockMs;
    timer.holdUntilMs = clockMs + maxMs;
}

uint32_t SimDesktop::TakeHeldTicks(WindowHandle window, uintptr_t id) {
    auto it = impl->timers.find({window, id});
    if (it == impl->timers.end()) {
        return 0;
    }
    const uint32_t skipped = it->second.skipped;
    it->second.skipped = 0;
    return skipped;
}

int64_t SimDesktop::HeldTicksSkipped() const {
    int64_t skipped = heldTicksSkipped;
    for (const auto& [key, timer] : impl->timers) {
        if (timer.held) {
            skipped += (clockMs - timer.heldSinceMs) / timer.periodMs;
        }
    }
    return skipped;
}

void SimDesktop::Impl::WakeHeldTimers() {
    for (auto& [key, timer] : timers) {
        if (timer.held) {
            Resume(timer, desk.clockMs);
        }
    }
}

void SimDesktop::Impl::Resume(SimTimer& timer, int64_t nowMs) {
    // The hold began on a firing, so the skipped firings lie on the same period's grid.
    const int64_t periods = (nowMs - timer.heldSinceMs) / timer.periodMs;
    timer.held = false;
    timer.skipped += static_cast<uint32_t>(periods);
    desk.heldTicksSkipped += periods;
    timer.dueMs = timer.heldSinceMs + (periods + 1) * timer.periodMs;
}

bool SimDesktop::RegisterHotKey(WindowHandle window, int id, uint32_t modifiers,
                                uint32_t virtualKey) {
    calls.push_back("RegisterHotKey");
    const uint32_t mods = modifiers & 0xF;
    for (const auto& r : impl->hotKeys) {
        if ((r.modifiers == mods && r.vk == virtualKey) || (r.window == window && r.id == id)) {
            return false;
        }
    }
    if (window != kNoWindow && !impl->Live(window)) {
        return false;
    }
    impl->hotKeys.push_back({window, id, mods, virtualKey});
    return true;
}

bool SimDesktop::UnregisterHotKey(WindowHandle window, int id) {
    calls.push_back("UnregisterHotKey");
    auto it = std::find_if(impl->hotKeys.begin(), impl->hotKeys.end(),
                           [&](const auto& r) { return r.window == window && r.id == id; });
    if (it == impl->hotKeys.end()) {
        return false;
    }
    impl->hotKeys.erase(it);
    return true;
}

// ============================================================================================
// Platform: dialog controls
// ============================================================================================

void SimDesktop::SetTrackbarRange(WindowHandle control, int minimum, int maximum, bool) {
    calls.push_back("SetTrackbarRange");
    if (SimControl* c = impl->FindControl(control)) {
        c->trackMin = minimum;
        c->trackMax = maximum;
        c->trackPos = std::clamp(c->trackPos, minimum, std::max(minimum, maximum));
    }
}

void SimDesktop::SetTrackbarPos(WindowHandle control, int position) {
    calls.push_back("SetTrackbarPos");
    if (SimControl* c = impl->FindControl(control)) {
        c->trackPos = std::clamp(position, c->trackMin, std::max(c->trackMin, c->trackMax));
    }
}

int SimDesktop::GetTrackbarPos(WindowHandle control) {
    calls.push_back("GetTrackbarPos");
    SimControl* c = impl->FindControl(control);
    return c ? c->trackPos : 0;
}

void SimDesktop::SetCheck(WindowHandle control, int state) {
    calls.push_back("SetCheck");
    if (SimControl* c = impl->FindControl(control)) {
        c->check = state;
    }
}

int SimDesktop::GetCheck(WindowHandle control) {
    calls.push_back("GetCheck");
    SimControl* c = impl->FindControl(control);
    return c ? c->check : 0;
}

void SimDesktop::SetHotKey(WindowHandle control, uint32_t word) {
    calls.push_back("SetHotKey");
    if (SimControl* c = impl->FindControl(control)) {
        c->hotKeyWord = word;
    }
}

uint32_t SimDesktop::GetHotKey(WindowHandle control) {
    calls.push_back("GetHotKey");
    SimControl* c = impl->FindControl(control);
    return c ? c->hotKeyWord : 0;
}

namespace {
constexpr int kListError = -1;  // LB_ERR
}

void SimDesktop::ListResetContent(WindowHandle list) {
    calls.push_back("ListResetContent");
    if (SimControl* c = impl->FindControl(list)) {
        c->rows.clear();
        c->curSel = -1;
        c->topIndex = 0;
    }
}

int SimDesktop::ListAddString(WindowHandle list, const std::u16string& row) {
    calls.push_back("ListAddString");
    SimControl* c = impl->FindControl(list);
    if (!c) {
        return kListError;
    }
    c->rows.push_back(row);
    return static_cast<int>(c->rows.size()) - 1;
}

int SimDesktop::ListSetCurSel(WindowHandle list, int index) {
    calls.push_back("ListSetCurSel");
    SimControl* c = impl->FindControl(list);
    if (!c) {
        return kListError;
    }
    if (index < 0 || index >= static_cast<int>(c->rows.size())) {
        c->curSel = -1;
        return kListError;
    }
    c->curSel = index;
    return index;
}

int SimDesktop::ListSetTopIndex(WindowHandle list, int index) {
    calls.push_back("ListSetTopIndex");
    SimControl* c = impl->FindControl(list);
    // The index is kept as asked: the simulated list box does not pull the last page up to
    // fill its height, so a test reads exactly what the program requested.
    if (!c || index < 0 || (index > 0 && index >= static_cast<int>(c->rows.size()))) {
        return kListError;
    }
    c->topIndex = index;
    return 0;
}

int SimDesktop::ListGetItemHeight(WindowHandle list) {
    calls.push_back("ListGetItemHeight");
    return impl->FindControl(list) ? listItemHeight : kListError;
}

// ============================================================================================
// Platform: shell
// ============================================================================================

bool SimDesktop::Shell_NotifyIcon(uint32_t operation, const NotifyIconData& data) {
    calls.push_back("Shell_NotifyIcon");
    trayOperations.push_back(operation);
    switch (operation) {
        case Nim::Add:
            if (trayIcon) {
                return false;
            }
            trayIcon = data;
            balloon = (data.uFlags & Nif::Info) ? data.szInfo : std::u16string();
            return true;
        case Nim::Modify: {
            if (!trayIcon || trayIcon->hWnd != data.hWnd || trayIcon->uID != data.uID) {
                return false;
            }
            // Only the members the flags name change, as on the real shell.
            NotifyIconData& icon = *trayIcon;
            if (data.uFlags & Nif::Message) {
                icon.uCallbackMessage = data.uCallbackMessage;
            }
            if (data.uFlags & Nif::Icon) {
                icon.hIcon = data.hIcon;
            }
            if (data.uFlags & Nif::Tip) {
                icon.szTip = data.szTip;
            }
            if (data.uFlags & Nif::Info) {
                icon.szInfo = data.szInfo;
                icon.szInfoTitle = data.szInfoTitle;
                icon.uTimeout = data.uTimeout;
                icon.dwInfoFlags = data.dwInfoFlags;
                balloon = data.szInfo;  // an empty text takes the balloon down
            }
            icon.uFlags |= data.uFlags;
            return true;
        }
        case Nim::Delete:
            if (!trayIcon || trayIcon->hWnd != data.hWnd || trayIcon->uID != data.uID) {
                return false;
            }
            trayIcon.reset();
            balloon.clear();
            return true;
        default:
            return false;
    }
}

bool SimDesktop::TrackPopupMenu(const Menu& popup, uint32_t, Point screenPoint,
                                WindowHandle owner) {
    calls.push_back("TrackPopupMenu");
    lastMenu = popup;
    lastMenuPoint = screenPoint;
    ++menusTracked;
    MenuAnswer answer;
    {
        Impl::ModalLoop loop(*impl);
        if (menuAnswer) {
            answer = menuAnswer(popup, screenPoint);
        }
        for (uint32_t item : answer.hovered) {
            impl->Deliver(owner, Msg::MenuSelect, MakeLong(item, 0), kOpenMenuHandle);
        }
    }
    if (answer.escape) {
        // Escape closed the menu: it was pressed and released, so only the pressed-since-
        // last-query bit tells of it.
        impl->keys[Vk::Escape].pressedSinceQuery = true;
    }
    impl->Deliver(owner, Msg::MenuSelect, MakeLong(0, 0xFFFF), 0);
    if (answer.command != 0) {
        impl->Post(owner, Msg::Command, answer.command, 0);
    }
    return true;
}

int SimDesktop::MessageBox(WindowHandle owner, const std::u16string& text,
                           const std::u16string& caption, uint32_t) {
    calls.push_back("MessageBox");
    messageBoxes.push_back({owner, text, caption});
    Impl::ModalLoop loop(*impl);
    if (inMessageBox) {
        inMessageBox(*this);
        impl->Pump();
    }
    return Id::Ok;
}

// ============================================================================================
// Platform: time, files, traces
// ============================================================================================

TimeT SimDesktop::Now() {
    calls.push_back("Now");
    return epoch + clockMs / 1000;
}

std::optional<std::u16string> SimDesktop::FormatLocalTime(TimeT time, const char* pattern) {
    calls.push_back("FormatLocalTime");
    TimeT local = 0;
    if (__builtin_add_overflow(time, static_cast<TimeT>(localOffsetSeconds), &local)) {
        return std::nullopt;
    }
    const std::time_t t = static_cast<std::time_t>(local);
    if (static_cast<TimeT>(t) != local) {
        return std::nullopt;
    }
    std::tm parts{};
#ifdef _WIN32
    if (gmtime_s(&parts, &t) != 0) {
        return std::nullopt;
    }
#else
    if (!gmtime_r(&t, &parts)) {
        return std::nullopt;
    }
#endif
    char buffer[256];
    const size_t length = std::strftime(buffer, sizeof buffer, pattern, &parts);
    return FromUtf8(std::string_view(buffer, length));
}

std::optional<std::string> SimDesktop::ReadFile(const std::string& name) {
    calls.push_back("ReadFile");
    auto it = files.find(name);
    if (it == files.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool SimDesktop::ReplaceFile(const std::string& name, const std::string& bytes) {
    calls.push_back("ReplaceFile");
    if (failFileOpen || (diskSpace && *diskSpace < bytes.size())) {
        return false;  // the old file stays whole
    }
    files[name] = bytes;
    return true;
}

void SimDesktop::Trace(const char*, int, const std::string& text) {
    calls.push_back("Trace");
    traces.push_back(text);
}

}  // namespace kestrio::sim
