// The simulated desktop's shell: the tray icon and its balloon, popup menus and message boxes.
#include "SimDesktop.h"
#include "SimImpl.h"
#include "shell/Wnd.h"

namespace kestrio::sim {

namespace {

// Any nonzero value serves: the program only tells "a menu" from "no menu".
constexpr intptr_t kOpenMenuHandle = 0x4D454E55;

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

}  // namespace kestrio::sim
