// Timers and their holds (Platform::HoldTimer): while the program says its ticks would do
// nothing, its timer rests until something happens.
//
// What the tick looks at changes only with input, with a message to one of the program's
// windows (activation, the clipboard chain, hot keys, the tray, WM_DISPLAYCHANGE for a new
// screen layout), or with another program's window taking the foreground. The desktop tells
// of each without the program asking: raw input from the keyboard and the mouse, delivered
// wherever the focus is (RIDEV_INPUTSINK); the messages themselves; and out-of-context
// WinEvents for the foreground and the focus of other programs, which hook into no other
// process. While held, the system timer is killed (or set to the hold's limit), and the first
// of these sets it again so that the next firing comes on the period's grid.
//
// Wine tells less (measured under Wine 8 on X): pointer moves over X programs' windows reach
// no Windows program as input though GetCursorPos sees them, a new screen layout sends no
// WM_DISPLAYCHANGE though GetSystemMetrics sees it, and no EVENT_SYSTEM_FOREGROUND comes
// (EVENT_OBJECT_FOCUS does). There the timer fires on while held, each firing looks at the
// cursor alone and is skipped while it stays put, and holds end at their limit.
#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

#include "Win32Desktop.h"

namespace kestrio::win32 {

namespace {

HWND H(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

// Milliseconds of the monotonic clock that holds are measured with.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

UINT TimerMs(int64_t ms) {
    return static_cast<UINT>(std::clamp<int64_t>(ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
}

bool UnderWine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The desktop whose holds the WinEvent hooks wake: the program has one.
Win32Desktop* watchingDesktop = nullptr;

}  // namespace

bool Win32Desktop::SetTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs) {
    TimerRec& timer = timers[{H(window), id}];
    // Setting it again starts the period afresh, held or not.
    if (timer.hold.Held()) {
        timer.hold.End(SteadyMs(), timer.periodMs);
    }
    timer.watchLeft.reset();
    timer.offPeriod = false;
    timer.periodMs = std::max<UINT>(elapseMs, USER_TIMER_MINIMUM);
    return ::SetTimer(H(window), id, elapseMs, nullptr) != 0;
}

void Win32Desktop::HoldTimer(WindowHandle window, uintptr_t id, uint32_t maxMs,
                             bool untilScreensChange) {
    auto found = timers.find({H(window), id});
    if (found == timers.end() || found->second.hold.Held() || found->second.watchLeft ||
        !WatchForHolds(H(window))) {
        return;
    }
    TimerRec& timer = found->second;
    if (holdWatch == HoldWatch::InputAndCursor) {
        ::GetCursorPos(&timer.watchedCursor);
        timer.watchLeft = maxMs / timer.periodMs;
        return;
    }
    const int64_t now = SteadyMs();
    timer.hold.Begin(now);
    if (untilScreensChange) {
        timer.holdEndsMs = LLONG_MAX;
        ::KillTimer(H(window), id);
        return;
    }
    // Wakes once, for the firing after `maxMs`: the first one the program has work for.
    const int64_t holdMs = int64_t{maxMs} + timer.periodMs;
    timer.holdEndsMs = now + holdMs;
    ::SetTimer(H(window), id, TimerMs(holdMs), nullptr);
}

uint32_t Win32Desktop::TakeHeldTicks(WindowHandle window, uintptr_t id) {
    auto found = timers.find({H(window), id});
    if (found == timers.end()) {
        return 0;
    }
    return found->second.hold.TakeSkipped() + std::exchange(found->second.watchSkipped, 0);
}

void Win32Desktop::WakeHeldTimers() {
    const int64_t now = SteadyMs();
    for (auto& [key, timer] : timers) {
        // A watching timer never left its period.
        timer.watchLeft.reset();
        if (timer.hold.Held()) {
            const imitation::TimerHold::Wake wake = timer.hold.End(now, timer.periodMs);
            ::SetTimer(key.first, key.second, TimerMs(wake.nextInMs), nullptr);
            timer.offPeriod = true;
        }
    }
}

std::optional<INT_PTR> Win32Desktop::HoldMessage(HWND hwnd, UINT message, WPARAM wParam) {
    if (message == WM_TIMER) {
        if (TimerFiring(hwnd, wParam)) {
            return TRUE;
        }
        return std::nullopt;
    }
    if (!timers.empty()) {
        WakeHeldTimers();
    }
    if (message == WM_INPUT) {
        // Only word that something happened: the system's default handling frees the input.
        return FALSE;
    }
    if (message == WM_NCDESTROY) {
        std::erase_if(timers, [hwnd](const auto& entry) { return entry.first.first == hwnd; });
        if (hwnd == holdTarget) {
            StopWatchingForHolds();
        }
    }
    return std::nullopt;
}

bool Win32Desktop::TimerFiring(HWND hwnd, UINT_PTR id) {
    auto found = timers.find({hwnd, id});
    if (found == timers.end()) {
        return false;
    }
    TimerRec& timer = found->second;
    if (timer.offPeriod) {
        // The firing after a wake-up, on the grid: back onto the period.
        timer.offPeriod = false;
        ::SetTimer(hwnd, id, timer.periodMs, nullptr);
        return false;
    }
    if (timer.watchLeft) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        if (*timer.watchLeft > 0 && cursor.x == timer.watchedCursor.x &&
            cursor.y == timer.watchedCursor.y) {
            --*timer.watchLeft;
            ++timer.watchSkipped;
            return true;
        }
        timer.watchLeft.reset();
        return false;
    }
    if (!timer.hold.Held()) {
        return false;
    }
    // The hold's limit. A system timer may fire a little early: then back onto the grid,
    // whose next firing is the one the program has work for.
    const int64_t now = SteadyMs();
    const imitation::TimerHold::Wake wake = now < timer.holdEndsMs
                                                ? timer.hold.End(now, timer.periodMs)
                                                : timer.hold.Expire(now, timer.periodMs);
    if (wake.nextInMs == 0) {
        ::SetTimer(hwnd, id, timer.periodMs, nullptr);
        return false;
    }
    ::SetTimer(hwnd, id, TimerMs(wake.nextInMs), nullptr);
    timer.offPeriod = true;
    return true;
}

bool Win32Desktop::WatchForHolds(HWND target) {
    if (holdWatch == HoldWatch::None) {
        return false;
    }
    if (holdTarget) {
        return holdTarget == target;
    }
    if (watchingDesktop) {
        return false;
    }
    const RAWINPUTDEVICE devices[] = {
        {0x01, 0x02, RIDEV_INPUTSINK, target},  // generic desktop: mouse
        {0x01, 0x06, RIDEV_INPUTSINK, target},  // generic desktop: keyboard
    };
    const DWORD flags = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
    const bool input = ::RegisterRawInputDevices(devices, 2, sizeof devices[0]) != 0;
    holdTarget = target;
    watchingDesktop = this;
    foregroundHook = ::SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                       OnWinEvent, 0, 0, flags);
    focusHook =
        ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, OnWinEvent, 0, 0, flags);
    if (!input || !foregroundHook || !focusHook) {
        StopWatchingForHolds();
        holdWatch = HoldWatch::None;
        return false;
    }
    if (holdWatch == HoldWatch::Unknown) {
        holdWatch = UnderWine() ? HoldWatch::InputAndCursor : HoldWatch::Input;
    }
    return true;
}

void Win32Desktop::StopWatchingForHolds() {
    WakeHeldTimers();
    if (holdTarget) {
        const RAWINPUTDEVICE devices[] = {
            {0x01, 0x02, RIDEV_REMOVE, nullptr},
            {0x01, 0x06, RIDEV_REMOVE, nullptr},
        };
        ::RegisterRawInputDevices(devices, 2, sizeof devices[0]);
    }
    for (HWINEVENTHOOK* hook : {&foregroundHook, &focusHook}) {
        if (*hook) {
            ::UnhookWinEvent(*hook);
            *hook = nullptr;
        }
    }
    holdTarget = nullptr;
    if (watchingDesktop == this) {
        watchingDesktop = nullptr;
    }
}

void CALLBACK Win32Desktop::OnWinEvent(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
    if (watchingDesktop) {
        watchingDesktop->WakeHeldTimers();
    }
}

}  // namespace kestrio::win32
