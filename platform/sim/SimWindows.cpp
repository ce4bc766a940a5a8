// The simulated desktop's windows and the messages between them: handles, templates made
// windows, z-order, activation, placement, styles and texts.
#include <algorithm>

#include "SimDesktop.h"
#include "SimImpl.h"
#include "shell/Wnd.h"

namespace kestrio::sim {

namespace {

// IsProgramWindow compares against this name and also requires a wnd, so a foreign window given
// the same name would still not count as the program's own.
constexpr const char* kProgram = "kestrio";
constexpr uintptr_t kSizeRestored = 0;
constexpr uintptr_t kSizeMinimized = 1;

// Dialog units to pixels: one fixed conversion for every template (a 6 x 13 pixel
// average character, as for a 9-point dialog font), x * 3 / 2 and y * 13 / 8.
Rect DialogUnitsToPixels(int x, int y, int cx, int cy) {
    // Integer division drops the fraction, and the size is converted apart from the position, so
    // equal templates sizes give equal pixel sizes anywhere. With x = 1 and cx = 1 the edges are 1
    // and 1 + 1 = 2, whereas converting x + cx = 2 at once would give 3.
    const int left = x * 3 / 2;
    const int top = y * 13 / 8;
    return Rect{left, top, left + cx * 3 / 2, top + cy * 13 / 8};
}

// ApplyPlacement derives the iconic flag from this test. The minimizing cases in ShowWindow name
// the same three commands, so a change to one list belongs in the other too.
bool IsMinimizedShow(uint32_t showCmd) {
    return showCmd == Sw::ShowMinimized || showCmd == 6 /* SW_MINIMIZE */ ||
           showCmd == 7 /* SW_SHOWMINNOACTIVE */;
}

}  // namespace

// ============================================================================================
// Impl: windows and messages
// ============================================================================================

WindowHandle SimDesktop::Impl::NewHandle() {
    // Windows and controls draw from this one counter, so a handle is found in either the window
    // map or the control map, not in both.
    const WindowHandle handle = nextHandle;
    nextHandle += 0x10;
    return handle;
}

// Finds destroyed windows too: Destroy only flags the record and leaves it in the map. Code that
// acts on a window goes through Live instead.
SimWindow* SimDesktop::Impl::Find(WindowHandle window) {
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

SimWindow* SimDesktop::Impl::Live(WindowHandle window) {
    SimWindow* found = Find(window);
    return found && !found->destroyed ? found : nullptr;
}

// Resolves in two steps: the desktop-wide map gives the owning window and a key, and that window's
// own map gives the control. It uses Find, so the controls of a destroyed dialog can still be
// read.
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

// A window answers with itself, even when destroyed, a control with its window, an unknown handle
// with kNoWindow. Callers that need a living target pass the result to Live.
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
    // Made on first use and shared from then on. It gets no wnd, so ChangeActivation sends it no
    // activation message.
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
    // The simulated window has no frame, so the client origin is the top left corner of its
    // rectangle. A cursor at (130, 150) over a window at (100, 100) gives (30, 50).
    const Rect& r = it->second.placement.normalPosition;
    return Point{cursorPos.x - r.left, cursorPos.y - r.top};
}

// Sends synchronously: the target's procedure has run by the time this returns. The outermost call
// then drains the posted messages through Pump, while nested calls leave them queued because depth
// is still above the floor.
intptr_t SimDesktop::Impl::Deliver(WindowHandle to, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
    const WindowHandle top = TopLevelOf(to);
    if (to == kNoWindow || !Live(top)) {
        return 0;  // a send to a window that is gone does nothing
    }
    // A timer message is the exception: delivering one must not itself count as an event that
    // wakes the held timers.
    if (message != Msg::Timer) {
        WakeHeldTimers();
    }
    const bool chainMessage = message == Msg::DrawClipboard || message == Msg::ChangeCbChain;
    if (chainMessage) {
        // A chain whose members point round in a circle would pass a message on forever; a
        // real desktop would hang. Cut it where it reaches a window already handling it.
        const auto key = std::make_pair(to, message);
        // The key pairs window and message, so a window handling one chain message can still
        // receive the other kind. If A passes a draw message to B and B passes it back to A, the
        // second arrival at A is cut here, before it is counted as received.
        if (std::find(chainInFlight.begin(), chainInFlight.end(), key) != chainInFlight.end()) {
            ++droppedChainMessages;
            return 0;
        }
        if (message == Msg::DrawClipboard) {
            // Receipts are recorded before the handler runs, so they count arrivals even if the
            // handler throws.
            ++drawReceived[to];
        } else {
            changeReceived[to].push_back(
                {static_cast<WindowHandle>(wParam), static_cast<WindowHandle>(lParam)});
        }
        chainInFlight.push_back(key);
    }
    // Undoes the bookkeeping on an exception as well as on a normal return. Nested deliveries push
    // and pop in balance, so the last entry of chainInFlight is this call's own key.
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
        // The order decides who answers: a foreign clipboard viewer first, then a control, then a
        // window. Find cannot return null in the last branch, because the target is live and is
        // not a control.
        if (viewers.count(to)) {
            result = ForeignViewerProc(to, message, wParam, lParam);
        } else if (controls.count(to)) {
            // Only a subclassed control has a procedure to run; for any other the message ends
            // here with result 0.
            auto sub = subclassed.find(to);
            if (sub != subclassed.end()) {
                result = sub->second->WindowProc(message, wParam, lParam);
            }
        } else if (CWnd* wnd = Find(to)->wnd) {
            result = wnd->WindowProc(message, wParam, lParam);
        }
    }
    // This must stay outside the block above: Scope has lowered depth again, and with depth still
    // raised Pump would return at once.
    Pump();
    return result;
}

bool SimDesktop::Impl::Post(WindowHandle to, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // The target is checked now and once more by Deliver, since the window may be destroyed while
    // the message waits. Posting does not pump, so the message stays queued until the next Pump
    // that is allowed to run.
    if (to == kNoWindow || !Live(TopLevelOf(to))) {
        return false;
    }
    queue.push_back({to, message, wParam, lParam});
    return true;
}

void SimDesktop::Impl::Pump() {
    // The first test holds posted messages back while a handler of the current loop is still
    // running. The second stops recursion: Deliver ends by calling Pump, which would otherwise
    // nest once per queued message. At floor 0 that inner call finds pumpingFloor already 0 and
    // returns, and the loop below takes the next message.
    if (depth != floor || pumpingFloor == floor) {
        return;
    }
    // Puts back the outer loop's value, also on an exception, so a pump at a different floor can
    // run inside one already in progress.
    struct Restore {
        int& value;
        int saved;
        ~Restore() { value = saved; }
    } restore{pumpingFloor, pumpingFloor};
    pumpingFloor = floor;
    for (;;) {
        // Checked before every message and once more on an empty queue, so an ended main window is
        // gone before the next message. Messages still queued for it are then dropped by Deliver.
        FinishEndedMain();
        if (queue.empty()) {
            break;
        }
        // Copied before the pop, because the handler may post and so change the queue while the
        // message is in use.
        const PostedMessage m = queue.front();
        queue.pop_front();
        Deliver(m.to, m.message, m.wParam, m.lParam);
    }
}

void SimDesktop::Impl::FinishEndedMain() {
    // The main window's modal run notices EndDialog once the message being handled returns to
    // it, and then destroys the window.
    SimWindow* main = Live(mainWindow);
    // The window goes only when its own loop is the running one and no handler is active. With a
    // nested loop at another floor, the destruction waits until the main loop's floor is back.
    if (main && main->endResult && floor == mainLoopFloor && depth == floor) {
        Destroy(mainWindow);
    }
}

WindowHandle SimDesktop::Impl::CreateFromTemplate(CDialog& dialog, const DialogTemplate& tmpl,
                                                  WindowHandle parent, bool asMain) {
    const WindowHandle handle = NewHandle();
    SimWindow& window = windows[handle];
    window.handle = handle;
    window.program = kProgram;
    window.wnd = &dialog;
    window.parent = parent;
    window.templateId = tmpl.id;
    window.title = std::u16string(tmpl.caption);
    window.exStyle = tmpl.exStyle;
    // BringToTop reads this flag to choose the position, so it has to be set before the window
    // enters the z-order below.
    window.topmost = (tmpl.exStyle & ExStyle::Topmost) != 0;
    window.placement.normalPosition = DialogUnitsToPixels(tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
    // Counts down, so the first label without an id gets key -1 and the second -2. Real ids are
    // zero or more, so the two kinds of key cannot collide.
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
        // The handle is entered in both lookups before the control is moved into the window's map.
        // tabOrder keeps the template's order, which FirstFocusable relies on.
        controls[control.handle] = {handle, key};
        tabOrder[handle].push_back(control.handle);
        window.controls[key] = std::move(control);
    }
    BringToTop(handle);
    // The dialog gets its handle, and the main window its registration, before OnInitDialog, so
    // the handler can already reach its window and controls.
    dialog.m_hWnd = handle;
    if (asMain) {
        mainWindow = handle;
        mainDialog = &dialog;
    }
    {
        Batch batch(*this);
        dialog.OnInitDialog();
        // A template that asks for a visible window is shown once its initialisation is done.
        if (tmpl.style & Style::Visible) {
            // Looked up afresh by handle, since OnInitDialog has run program code in between.
            Find(handle)->visible = true;
        }
    }
    return handle;
}

void SimDesktop::Impl::Destroy(WindowHandle handle) {
    // Makes a repeated call harmless, for instance when a handler has already destroyed a window
    // that the loop over owned windows is about to reach.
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
        // Has to come before the destroyed flag is set: Deliver drops messages to a window that is
        // no longer live.
        Deliver(handle, Msg::Destroy, 0, 0);
    }
    SimWindow& window = *Find(handle);
    window.destroyed = true;
    window.visible = false;
    // Timers are keyed by window first, then by a second part, so the whole map is scanned. erase
    // returns the following entry, which keeps the iterator valid.
    for (auto it = timers.begin(); it != timers.end();) {
        it = it->first.first == handle ? timers.erase(it) : std::next(it);
    }
    std::erase_if(hotKeys, [&](const HotKeyRegistration& r) { return r.window == handle; });
    if (capture && TopLevelOf(*capture) == handle) {
        capture.reset();
    }
    // The focus is often a control, hence the comparison through TopLevelOf. No successor is
    // chosen here: the three stay at kNoWindow until a later activation.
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
    // Handles are collected first because each Destroy runs handlers that may create windows and
    // so change the map being walked. The recursion takes windows owned by owned windows along.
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
    // Removing the old entry first keeps each window in the list once. The front is the top:
    // raising B in [T, A, B] with T topmost leaves [T, A], then inserts before A, the first
    // ordinary window, giving [T, B, A].
    std::erase(zOrder, window);
    auto pos = zOrder.begin();
    if (!w->topmost) {
        pos = std::find_if(zOrder.begin(), zOrder.end(),
                           [&](WindowHandle h) { return !windows[h].topmost; });
    }
    zOrder.insert(pos, window);
}

WindowHandle SimDesktop::Impl::FirstFocusable(WindowHandle window) {
    // A foreign window has no controls to choose from and takes the focus itself, as does a dialog
    // with no visible control that can hold it.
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
    // Activating the window that is already active leaves the focus on its current control. It is
    // chosen anew only if the activation moves or the focus lies outside the window.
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
    // Also false for kNoWindow, so a first activation, or one after the active window was
    // destroyed, sends no deactivation.
    if (IsProgramWindow(old)) {
        Deliver(old, Msg::Activate, MakeLong(Wa::Inactive, Find(old)->iconic ? 1 : 0),
                static_cast<intptr_t>(window));
    }
    // Tested only after the first message, whose handler may have destroyed this window. The low
    // word carries the state and the high word the minimized flag: Wa::Active on a minimized
    // window gives 0x00010001.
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
    // The window moves: a held timer wakes, as for anything else the desktop tells of.
    WakeHeldTimers();
    // A copy, because the record is overwritten on the next line and the old size is needed for
    // the comparison.
    const Rect before = window->placement.normalPosition;
    window->placement = placement;
    window->iconic = IsMinimizedShow(placement.showCmd);
    const Rect& after = placement.normalPosition;
    // Only a changed size is reported. A pure move, or a change of showCmd alone, updates the
    // record without a message.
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

WindowHandle SimDesktop::CreateForeignWindow(const std::string& program) {
    impl->WakeHeldTimers();
    const WindowHandle handle = impl->NewHandle();
    SimWindow& window = impl->windows[handle];
    window.handle = handle;
    window.program = program;
    window.visible = true;
    window.placement.normalPosition = Rect{100, 100, 600, 400};
    // The new window is placed above the ordinary windows but below topmost ones, and it is not
    // activated.
    impl->BringToTop(handle);
    return handle;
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
        // Destroyed list windows keep their records under the same template id, so they must be
        // skipped to find the open one.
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
    // Destroyed windows are returned too, so their last state can be examined. The dereference
    // below relies on Misuse not returning.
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
        // Destroy leaves the handle in the internal list, so dead windows are filtered out here.
        if (!impl->windows.at(h).destroyed) {
            order.push_back(h);
        }
    }
    return order;
}

void SimDesktop::ResizeMainWindow(int cx, int cy) {
    impl->WakeHeldTimers();
    SimWindow* main = impl->Live(impl->mainWindow);
    if (!main) {
        Misuse("ResizeMainWindow without a main window");
    }
    // The top left corner stays put. The record changes before the message, so a handler asking
    // for the client rectangle sees the new size. Unlike ApplyPlacement, this sends the message
    // even for an unchanged size; 640 by 480 arrives as 0x01E00280, width in the low word.
    Rect& r = main->placement.normalPosition;
    r.right = r.left + cx;
    r.bottom = r.top + cy;
    impl->Deliver(
        impl->mainWindow, Msg::Size, kSizeRestored,
        static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy))));
    impl->Pump();
}

// ============================================================================================
// Platform: messages and windows
// ============================================================================================

intptr_t SimDesktop::SendMessage(WindowHandle to, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) {
    // Platform calls log their name before acting, so calls made by a handler appear after the
    // call that caused them, and failed calls are logged as well.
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
    return impl->CreateFromTemplate(dialog, tmpl, parent, false);
}

void SimDesktop::SetWindowText(WindowHandle window, const SharedText& text) {
    calls.push_back("SetWindowText");
    // Setting a text from the program notifies nobody (no EN_CHANGE), unlike typing.
    if (SimControl* control = impl->FindControl(window)) {
        // The edit control's rule is not applied to a text set this way.
        control->text = text;
    } else if (SimWindow* w = impl->Live(window)) {
        w->title = text.ToU16();
    }
}

void SimDesktop::SetEditTextRule(WindowHandle edit, EditTextRule rule) {
    calls.push_back("SetEditTextRule");
    if (SimControl* control = impl->FindControl(edit)) {
        control->rule = std::move(rule);
    }
}

SharedText SimDesktop::GetWindowText(WindowHandle window) {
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
        // Removal comes first, so a bit named in both masks ends up set. The separate topmost
        // flag, which governs the z-order, is not touched.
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
    // Without the alpha flag the call still succeeds but leaves the opacity as it was.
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
    // Works on a copy so that ApplyPlacement can compare old and new sizes; editing the record
    // directly would hide the change and no size message would go out.
    WindowPlacement placement = w->placement;
    Rect& r = placement.normalPosition;
    if (!(flags & Swp::NoMove)) {
        const int width = r.Width();
        const int height = r.Height();
        r = Rect{x, y, x + width, y + height};
    }
    // Runs after the move, so the size is measured from the new corner. {100, 100, 600, 400} moved
    // to (10, 20) becomes {10, 20, 510, 320}, and a size of 200 by 100 then makes it {10, 20, 210,
    // 120}.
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
    // A control just takes the new rectangle, with no message. A top-level window goes through
    // ApplyPlacement and so hears of a new size.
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
    // The result is the earlier visibility, not success, so it must be read before the switch
    // changes it.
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
            // Recorded so that a later ApplyPlacement with a copy of this placement, as after a
            // move, keeps the window minimized.
            w->placement.showCmd = Sw::ShowMinimized;
            break;
        default:  // SW_SHOWNORMAL, SW_SHOW, SW_RESTORE, ...: shown and activated
            w->visible = true;
            // A plain show leaves a minimized window minimized. The flag is cleared before the
            // activation below, whose message reports it.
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
    // A control's repaint is not counted; the result only says whether the control exists.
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

}  // namespace kestrio::sim
