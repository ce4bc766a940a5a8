// The tray icon's callback and its balloon.
#include "app/KestrioDlg.h"
#include "shell/Trace.h"
#include "store/HistoryRing.h"
#include "tray/MenuLabels.h"

namespace kestrio {

void CKestrioDlg::ShowBalloon(uint32_t durationMs,
                              const std::optional<std::u16string>& balloonText) {
    // Before the viewer chain is joined (the first tick's read, a rejoin after a recheck)
    // requests are dropped, not postponed.
    if (settings.iconNotif == 0 || chainState != ChainState::Joined) {
        return;
    }
    trayData.uFlags = Nif::Info;
    if (balloonText) {
        trayData.szInfo = CutText(*balloonText, kBalloonTextChars);
    } else if (curGroup == 0) {
        const int32_t slot = curIndex[0];
        const int32_t serial = ring::SerialOfSlot(slot, histSerial, histNewest, histCount);
        std::optional<std::u16string> time;
        if (slot >= 0 && static_cast<size_t>(slot) < histTimes.size()) {
            time = platform.FormatLocalTime(histTimes[static_cast<size_t>(slot)], "%H:%M");
        }
        trayData.szInfo = HistoryBalloonText(serial, time);
    } else if (curGroup > 0) {
        trayData.szInfo = TemplateBalloonText(curGroup, curIndex[static_cast<size_t>(curGroup)]);
    } else {
        trayData.szInfo = std::u16string(kNotTextBalloon);
    }
    // Sent twice: a shell that is still showing the previous balloon may swallow the first.
    platform.Shell_NotifyIcon(Nim::Modify, trayData);
    platform.Shell_NotifyIcon(Nim::Modify, trayData);
    balloonCountdown = durationMs;
}

void CKestrioDlg::HideBalloon() {
    trayData.uFlags = Nif::Info;
    trayData.szInfoTitle.clear();
    trayData.szInfo.clear();
    // An empty balloon text takes the balloon down.
    platform.Shell_NotifyIcon(Nim::Modify, trayData);
    balloonCountdown = 0;
}

void CKestrioDlg::OnTrayNotify(uintptr_t, intptr_t lParam, intptr_t& result, bool& handled) {
    // There is one icon, so the icon id in wParam says nothing.
    switch (static_cast<uint32_t>(lParam)) {
        case Msg::LButtonDown:
            KTRACE("WM_LBUTTONDOWN\n");
            platform.SetForegroundWindow(m_hWnd);
            result = 1;
            handled = true;
            return;
        case Msg::RButtonDown:
            KTRACE("WM_RBUTTONDOWN\n");
            // The menu needs the foreground, or it would not close on a click elsewhere.
            platform.SetForegroundWindow(m_hWnd);
            ShowPopupMenu(platform.GetCursorPos());
            result = 1;
            handled = true;
            return;
        default:
            // Moves, releases and double clicks go to the ordinary handling.
            handled = false;
            return;
    }
}

}  // namespace kestrio
