// The simulated desktop's shell: the tray icon and its balloon, popup menus and message boxes.
#include "SimDesktop.h"
#include "SimImpl.h"
#include "imitation/MenuReports.h"
#include "imitation/TrayRecord.h"
#include "shell/Wnd.h"

namespace kestrio::sim {

namespace {

// Any nonzero value serves: the program only tells "a menu" from "no menu".
constexpr uintptr_t kOpenMenuHandle = 0x4D454E55;

}  // namespace

// ============================================================================================
// SimDesktop: the test API
// ============================================================================================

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

// ============================================================================================
// Platform: shell
// ============================================================================================

bool SimDesktop::Shell_NotifyIcon(uint32_t operation, const NotifyIconData& data) {
    calls.push_back("Shell_NotifyIcon");
    trayOperations.push_back(operation);
    if (!imitation::ApplyTrayOperation(trayIcon, operation, data)) {
        return false;
    }
    if (operation == Nim::Delete) {
        balloon.clear();
    } else if (data.uFlags & Nif::Info) {
        balloon = data.szInfo;  // an empty text takes the balloon down
    }
    return true;
}

bool SimDesktop::TrackPopupMenu(const Menu& popup, uint32_t, Point screenPoint,
                                WindowHandle owner) {
    calls.push_back("TrackPopupMenu");
    lastMenu = popup;
    lastMenuPoint = screenPoint;
    ++menusTracked;
    imitation::MenuReports reports(
        [&](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            impl->Deliver(owner, message, wParam, lParam);
        },
        [&](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            impl->Post(owner, message, wParam, lParam);
        });
    MenuAnswer answer;
    {
        Impl::ModalLoop loop(*impl);
        if (menuAnswer) {
            answer = menuAnswer(popup, screenPoint);
        }
        for (uint32_t item : answer.hovered) {
            reports.ItemSelected(item, 0, kOpenMenuHandle);
        }
    }
    if (answer.escape) {
        // Escape closed the menu: it was pressed and released, so only the pressed-since-
        // last-query bit tells of it.
        impl->keys[Vk::Escape].pressedSinceQuery = true;
    }
    reports.Closed(answer.command);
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

}  // namespace kestrio::sim
