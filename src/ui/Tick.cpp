// The 100 ms timer tick that drives everything that is not a direct reaction to a message.
// Its steps run in a fixed order and each sees what the ones before it changed.
#include "app/KestrioDlg.h"
#include "shell/Trace.h"
#include "ui/ViewRules.h"

namespace kestrio {

namespace {

constexpr uint32_t kChordBalloonMs = 5000;
constexpr int32_t kClampPeriodMs = 10000;

// Ticks run inside modal loops that a tick itself opened (a message box reached from the
// focus tracking); only the outermost tick knows whether the whole tick did nothing.
class TickDepth {
public:
    explicit TickDepth(int32_t& depth) : depth(depth) { ++depth; }
    ~TickDepth() { --depth; }
    TickDepth(const TickDepth&) = delete;
    TickDepth& operator=(const TickDepth&) = delete;

private:
    int32_t& depth;
};

}  // namespace

void CKestrioDlg::OnTimer(uintptr_t /*timerId*/) {
    const TickDepth depth(tickDepth);
    // Periods the desktop skipped while the timer was held still count towards the
    // keep-on-screen check, so that it falls on the same tick as without the hold.
    clampCountdown -= static_cast<int32_t>(kTickMs * platform.TakeHeldTicks(m_hWnd, kTimerId));
    // Whether any step found something to do. A tick that did nothing, after which no
    // countdown and no retry is pending, is followed by the very same tick until the
    // desktop reports something: a key, the cursor, the focus, the clipboard, a message.
    bool acted = false;

    // 1. Join the viewer chain when due. The clipboard is read first, while the chain is
    //    not yet joined, so that this read shows its text whatever the focus mode.
    if (chainState == ChainState::JoinDue) {
        acted = true;
        GetTextFromClilpboard();
        JoinClipboardChain();
    }

    // 2. A clipboard change announced by the chain.
    if (rereadPending) {
        acted = true;
        rereadPending = false;
        GetTextFromClilpboard();
    }

    // 3. Focus tracking, once the chain is joined.
    if (chainState == ChainState::Joined) {
        if (focusMode == FocusMode::Focus) {
            if (platform.GetActiveWindow() != m_hWnd || platform.GetForegroundWindow() != m_hWnd ||
                platform.GetFocus() != edit.m_hWnd) {
                acted = true;
                OnLostFocus();
            }
        } else if (focusMode == FocusMode::None || focusMode == FocusMode::Active) {
            const WindowHandle foreground = platform.GetForegroundWindow();
            if (foreground == m_hWnd) {
                if (platform.GetActiveWindow() == m_hWnd && platform.GetFocus() == edit.m_hWnd) {
                    acted = true;
                    OnGotFocus();
                }
            } else if (foreground != kNoWindow && foreground != otherFocus) {
                acted = true;
                otherFocus = foreground;
                KTRACE("OtherFocus=%X\n", static_cast<unsigned>(foreground));
            }
        }
    }

    // 4. The cursor's distance from the window as the program keeps it.
    const int32_t distance =
        view::MouseDistance(platform.GetCursorPos(), windowRect, mouseDistanceMax);
    if (distance != mouseDistance) {
        acted = true;
        mouseDistance = distance;
        SetViewState();
    }

    // 5. The activation chord.
    // A key that reads only as "pressed since the last query" reads as up next time: the
    // next tick would see another chord, so this one does not count as idle.
    auto keyDown = [this, &acted](uint32_t key) {
        const int16_t state = platform.GetAsyncKeyState(key);
        if (state != 0 && (static_cast<uint16_t>(state) & 0x8000u) == 0) {
            acted = true;
        }
        return state != 0;
    };
    view::ChordKeys keys;
    keys.win = keyDown(Vk::LWin);
    if (!keys.win) {
        keys.win = keyDown(Vk::RWin);
    }
    keys.ctrl = keyDown(Vk::Control);
    keys.shift = keyDown(Vk::Shift);
    keys.alt = keyDown(Vk::Menu);
    if (view::ChordMatches(settings.ctrl, settings.shift, settings.alt, settings.win, keys)) {
        if (focusMode == FocusMode::None) {
            acted = true;
            focusMode = FocusMode::Active;
            SetViewState();
        }
        // One balloon and one clipboard check per press, however long it is held.
        if (!activeShown) {
            acted = true;
            activeShown = true;
            ShowBalloon(kChordBalloonMs, std::nullopt);
            RecheckClipboard();
        }
    } else {
        if (focusMode == FocusMode::Active) {
            acted = true;
            focusMode = FocusMode::None;
            SetViewState();
        }
        if (activeShown) {
            acted = true;
            activeShown = false;
            HideBalloon();
            HideListWindow();
        }
    }

    // 6. The balloon's countdown.
    if (balloonCountdown != 0) {
        acted = true;
        if (balloonCountdown <= kTickMs) {
            balloonCountdown = 0;
            HideBalloon();
        } else {
            balloonCountdown -= kTickMs;
        }
    }

    // 7. Every ten seconds, bring the window back onto the virtual screen. Each shift is
    //    applied at once, so a window larger than the screen ends aligned with its far edge.
    if (clampCountdown > static_cast<int32_t>(kTickMs)) {
        clampCountdown -= static_cast<int32_t>(kTickMs);
    } else {
        // Only a check that moved the window changed anything: one that found it in place
        // lets the timer be held at once.
        clampCountdown = kClampPeriodMs;
        auto shiftX = [this, &acted](int32_t dx) {
            acted = true;
            windowRect.left = view::WrapAdd(windowRect.left, dx);
            windowRect.right = view::WrapAdd(windowRect.right, dx);
            platform.SetWindowPlacement(m_hWnd, windowPlacement);
        };
        auto shiftY = [this, &acted](int32_t dy) {
            acted = true;
            windowRect.top = view::WrapAdd(windowRect.top, dy);
            windowRect.bottom = view::WrapAdd(windowRect.bottom, dy);
            platform.SetWindowPlacement(m_hWnd, windowPlacement);
        };
        if (const int32_t dx = view::ShiftIntoStart(windowRect.left,
                                                    platform.GetSystemMetrics(Sm::XVirtualScreen));
            dx != 0) {
            shiftX(dx);
        }
        if (const int32_t dx =
                view::ShiftIntoEnd(windowRect.right, platform.GetSystemMetrics(Sm::XVirtualScreen),
                                   platform.GetSystemMetrics(Sm::CxVirtualScreen));
            dx != 0) {
            shiftX(dx);
        }
        if (const int32_t dy =
                view::ShiftIntoStart(windowRect.top, platform.GetSystemMetrics(Sm::YVirtualScreen));
            dy != 0) {
            shiftY(dy);
        }
        if (const int32_t dy =
                view::ShiftIntoEnd(windowRect.bottom, platform.GetSystemMetrics(Sm::YVirtualScreen),
                                   platform.GetSystemMetrics(Sm::CyVirtualScreen));
            dy != 0) {
            shiftY(dy);
        }
    }

    // 8. Give the foreground back after the popup menu was dismissed with Escape.
    if (restoreForeground) {
        acted = true;
        if (platform.GetForegroundWindow() == m_hWnd && otherFocus != kNoWindow) {
            platform.SetForegroundWindow(otherFocus);
        }
        restoreForeground = false;
    }

    // Nothing happened and nothing is pending: until the desktop reports something, the
    // ticks up to the next keep-on-screen check would only count down. Steps that may act
    // again without any event (a join, a retried read, a balloon or a hand-back) keep the
    // timer going, and so does a tick that changed anything, since the next one reads the
    // state it left.
    if (!acted && tickDepth == 1 && chainState == ChainState::Joined && !rereadPending &&
        balloonCountdown == 0 && !restoreForeground &&
        clampCountdown > static_cast<int32_t>(kTickMs)) {
        platform.HoldTimer(m_hWnd, kTimerId,
                           static_cast<uint32_t>(clampCountdown - static_cast<int32_t>(kTickMs)));
    }

    Default();
}

}  // namespace kestrio
