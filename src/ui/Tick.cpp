// The 100 ms timer tick that drives everything that is not a direct reaction to a message.
// Its steps run in a fixed order and each sees what the ones before it changed.
#include "app/KestrioDlg.h"
#include "shell/Trace.h"
#include "ui/ViewRules.h"

namespace kestrio {

namespace {

constexpr uint32_t kChordBalloonMs = 5000;
constexpr int32_t kClampPeriodMs = 10000;

}  // namespace

void CKestrioDlg::OnTimer(uintptr_t /*timerId*/) {
    // 1. Join the viewer chain when due. The clipboard is read first, while the chain is
    //    not yet joined, so that this read shows its text whatever the focus mode.
    if (chainState == 1) {
        GetTextFromClilpboard();
        JoinClipboardChain();
    }

    // 2. A clipboard change announced by the chain.
    if (rereadPending) {
        rereadPending = false;
        GetTextFromClilpboard();
    }

    // 3. Focus tracking, once the chain is joined.
    if (chainState == 2) {
        if (focusMode == 2) {
            if (platform.GetActiveWindow() != m_hWnd || platform.GetForegroundWindow() != m_hWnd ||
                platform.GetFocus() != edit.m_hWnd) {
                OnLostFocus();
            }
        } else if (focusMode == 0 || focusMode == 1) {
            const WindowHandle foreground = platform.GetForegroundWindow();
            if (foreground == m_hWnd) {
                if (platform.GetActiveWindow() == m_hWnd && platform.GetFocus() == edit.m_hWnd) {
                    OnGotFocus();
                }
            } else if (foreground != kNoWindow && foreground != otherFocus) {
                otherFocus = foreground;
                KTRACE("OtherFocus=%X\n", static_cast<unsigned>(foreground));
            }
        }
    }

    // 4. The cursor's distance from the window as the program keeps it.
    const int32_t distance =
        view::MouseDistance(platform.GetCursorPos(), windowRect, mouseDistanceMax);
    if (distance != mouseDistance) {
        mouseDistance = distance;
        SetViewState();
    }

    // 5. The activation chord.
    view::ChordKeys keys;
    keys.win = platform.GetAsyncKeyState(Vk::LWin) != 0;
    if (!keys.win) {
        keys.win = platform.GetAsyncKeyState(Vk::RWin) != 0;
    }
    keys.ctrl = platform.GetAsyncKeyState(Vk::Control) != 0;
    keys.shift = platform.GetAsyncKeyState(Vk::Shift) != 0;
    keys.alt = platform.GetAsyncKeyState(Vk::Menu) != 0;
    if (view::ChordMatches(ctrl, shift, alt, win, keys)) {
        if (focusMode == 0) {
            focusMode = 1;
            SetViewState();
        }
        // One balloon and one clipboard check per press, however long it is held.
        if (!activeShown) {
            activeShown = true;
            ShowBalloon(kChordBalloonMs, std::nullopt);
            RecheckClipboard();
        }
    } else {
        if (focusMode == 1) {
            focusMode = 0;
            SetViewState();
        }
        if (activeShown) {
            activeShown = false;
            HideBalloon();
            HideListWindow();
        }
    }

    // 6. The balloon's countdown.
    if (balloonCountdown != 0) {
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
        clampCountdown = kClampPeriodMs;
        auto shiftX = [this](int32_t dx) {
            windowRect.left = view::WrapAdd(windowRect.left, dx);
            windowRect.right = view::WrapAdd(windowRect.right, dx);
            platform.SetWindowPlacement(m_hWnd, windowPlacement);
        };
        auto shiftY = [this](int32_t dy) {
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
        if (platform.GetForegroundWindow() == m_hWnd && otherFocus != kNoWindow) {
            platform.SetForegroundWindow(otherFocus);
        }
        restoreForeground = false;
    }

    Default();
}

}  // namespace kestrio
