// The simulated desktop's inner state, shared by its source files (not part of the test API).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "SimDesktop.h"
#include "imitation/DialogKeys.h"
#include "imitation/TimerHold.h"

namespace kestrio::sim {

// One format on the clipboard, as the program that put it there handed it over.
struct ClipEntry {
    uint32_t format = 0;
    // CF_TEXT and opaque formats: the block as given, shared with the handles that read it.
    std::shared_ptr<const std::string> bytes = std::make_shared<const std::string>();
    std::u16string wide;                // CF_UNICODETEXT
    std::vector<std::u16string> files;  // CF_HDROP
};

// What a clipboard data handle stands for. A handle is a snapshot: it stays readable while
// the clipboard is open and is dropped when the contents change.
struct ClipHandleData {
    uint32_t format = 0;
    std::shared_ptr<const std::string> bytes = std::make_shared<const std::string>();
    std::vector<std::u16string> files;
    int locks = 0;
};

struct ForeignViewer {
    WindowHandle next = kNoWindow;  // as this viewer keeps it
};

struct SimTimer {
    uint32_t periodMs = 0;
    int64_t dueMs = 0;
    uint64_t sequence = 0;  // breaks ties between timers due at the same moment
    // A hold (HoldTimer): no firing until the next wake-up, which comes with the next thing
    // delivered, with a change of the screens, or at holdUntilMs (kNoHoldLimit: never).
    imitation::TimerHold hold;
    int64_t holdUntilMs = 0;
};
inline constexpr int64_t kNoHoldLimit = INT64_MAX;

struct PostedMessage {
    WindowHandle to;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

struct KeyState {
    bool down = false;
    bool pressedSinceQuery = false;
};

struct SimDesktop::Impl {
    explicit Impl(SimDesktop& desk) : desk(desk) {}

    SimDesktop& desk;
    WindowHandle nextHandle = 0x10000;

    // ---- Windows ----------------------------------------------------------------------
    std::map<WindowHandle, SimWindow> windows;  // every window ever made, destroyed ones too
    struct ControlRef {
        WindowHandle window;
        int key;  // key in SimWindow::controls
    };
    std::map<WindowHandle, ControlRef> controls;
    std::map<WindowHandle, std::vector<WindowHandle>> tabOrder;  // controls in template order
    std::map<WindowHandle, CWnd*> subclassed;                    // control -> window object
    std::vector<WindowHandle> zOrder;                            // top-level windows, top first
    WindowHandle mainWindow = kNoWindow;
    CDialog* mainDialog = nullptr;
    WindowHandle otherProgram = kNoWindow;  // the "other program" that copies and takes keys

    // ---- Focus and input ---------------------------------------------------------------
    WindowHandle foreground = kNoWindow;
    WindowHandle active = kNoWindow;
    WindowHandle focus = kNoWindow;
    std::optional<WindowHandle> capture;
    Point cursorPos;
    std::map<uint32_t, KeyState> keys;
    std::vector<HotKeyRegistration> hotKeys;

    // ---- Messages ------------------------------------------------------------------------
    std::deque<PostedMessage> queue;
    int depth = 0;          // nested deliveries in progress
    int floor = 0;          // depth at which the innermost modal loop pumps the queue
    int pumpingFloor = -1;  // the floor whose pump is running
    int mainLoopFloor = 0;  // the floor of the main window's modal run
    // Chain messages on their way, to cut a broken (circular) chain.
    std::vector<std::pair<WindowHandle, uint32_t>> chainInFlight;
    int droppedChainMessages = 0;
    std::map<WindowHandle, int> drawReceived;
    std::map<WindowHandle, std::vector<ChangeCbChainMessage>> changeReceived;

    // ---- Clipboard -------------------------------------------------------------------------
    std::vector<ClipEntry> clip;
    WindowHandle clipOwner = kNoWindow;
    bool programOpen = false;
    WindowHandle openOwner = kNoWindow;
    bool changedWhileOpen = false;
    bool heldByOther = false;
    bool changedWhileHeld = false;
    std::map<ClipboardHandle, ClipHandleData> clipHandles;
    ClipboardHandle nextClipHandle = 0x7000;
    std::set<WindowHandle> chainMembers;
    std::map<WindowHandle, ForeignViewer> viewers;

    // ---- Timers ------------------------------------------------------------------------------
    std::map<std::pair<WindowHandle, uintptr_t>, SimTimer> timers;
    uint64_t timerSequence = 0;
    // Ends every hold as something happens at `nowMs`: the periods that passed are counted
    // and the next firing comes where it would have come without the hold.
    void WakeHeldTimers();
    void Resume(SimTimer& timer, int64_t nowMs);
    // The screens as they were when the last hold began: a test that changes them wakes
    // the held timers as a new screen layout does, when time next passes.
    Rect heldPrimaryScreen;
    Rect heldVirtualScreen;
    void WakeOnScreenChange();

    // ---- Helpers (SimWindows.cpp) -----------------------------------------------------------
    WindowHandle NewHandle();
    SimWindow* Find(WindowHandle window);
    SimWindow* Live(WindowHandle window);
    SimControl* FindControl(WindowHandle control);
    // The top-level window of a window or control; 0 for unknown handles.
    WindowHandle TopLevelOf(WindowHandle handle) const;
    bool IsProgramWindow(WindowHandle window);
    WindowHandle OtherProgram();
    WindowHandle CreateFromTemplate(CDialog& dialog, const DialogTemplate& tmpl,
                                    WindowHandle parent, bool asMain);
    void Destroy(WindowHandle window);
    void FinishEndedMain();
    void BringToTop(WindowHandle window);
    WindowHandle FirstFocusable(WindowHandle window);
    void ChangeActivation(WindowHandle window, uint32_t state);
    void ApplyPlacement(WindowHandle window, const WindowPlacement& placement);
    Point ClientPoint(WindowHandle window) const;

    intptr_t Deliver(WindowHandle to, uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool Post(WindowHandle to, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void Pump();

    // ---- Helpers (SimDialogs.cpp) ------------------------------------------------------------
    // A dialog's controls in template order, as its dialog manager sees them.
    std::vector<imitation::DialogControlInfo> DialogControls(WindowHandle dialog);
    // The id of a control; -1 for any other window.
    int ControlId(WindowHandle control);
    // A dialog's control by id; 0 when it has none.
    WindowHandle ControlHandle(WindowHandle dialog, int id);

    // ---- Helpers (SimClipboard.cpp) ----------------------------------------------------------
    intptr_t ForeignViewerProc(WindowHandle self, uint32_t message, uintptr_t wParam,
                               intptr_t lParam);
    WindowHandle JoinChain(WindowHandle window);
    bool LeaveChain(WindowHandle window, WindowHandle next);
    void NotifyChain();
    void ClipboardChanged();
    void ForeignWrite(std::vector<ClipEntry> entries);
    const ClipEntry* FindFormat(uint32_t format) const;

    // Several deliveries made as one user action: posted messages wait until all are made, as
    // they would for one input event, and are delivered when the action is over.
    class Batch {
    public:
        explicit Batch(Impl& impl) : impl(impl) { ++impl.depth; }
        ~Batch() {
            --impl.depth;
            impl.Pump();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Impl& impl;
    };

    // A modal loop (a dialog, a menu, a message box): posted messages are delivered inside it.
    class ModalLoop {
    public:
        explicit ModalLoop(Impl& impl) : impl(impl), savedFloor(impl.floor) {
            impl.floor = impl.depth;
            impl.Pump();
        }
        ~ModalLoop() { impl.floor = savedFloor; }
        ModalLoop(const ModalLoop&) = delete;
        ModalLoop& operator=(const ModalLoop&) = delete;

    private:
        Impl& impl;
        int savedFloor;
    };
};

// A test asked the desktop for something it cannot do: the test is wrong, not the program.
[[noreturn]] inline void Misuse(const std::string& what) {
    throw std::logic_error("SimDesktop: " + what);
}

// The single-byte code page (SimClipboard.cpp).
std::string ToCodePage(const std::u16string& text);
std::u16string FromCodePage(const std::string& bytes);

}  // namespace kestrio::sim
