// The clipboard and its change notification, the tray, popup menus, message boxes and the
// close request.
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "Widgets.h"
#include "X11Desktop.h"
#include "imitation/MenuReports.h"
#include "shell/Text.h"

namespace kestrio::x11 {

// ---- Clipboard ---------------------------------------------------------------------------------

bool X11Desktop::OpenClipboard(WindowHandle owner) {
    if (clipboardService->IsOpen()) {
        return owner == clipboardOwner;  // the same window may open it again
    }
    // A window that opens the clipboard reads it: it gets the last announced contents at
    // once. Opening with no window is for writing.
    if (!clipboardService->Open(owner != kNoWindow)) {
        return false;
    }
    clipboardOwner = owner;
    return true;
}

bool X11Desktop::CloseClipboard() {
    const bool wasOpen = clipboardService->IsOpen();
    clipboardService->Close();
    clipboardOwner = kNoWindow;
    return wasOpen;
}

bool X11Desktop::EmptyClipboard() {
    return clipboardService->Empty();
}

bool X11Desktop::IsClipboardFormatAvailable(uint32_t format) {
    return clipboardService->IsFormatAvailable(format);
}

ClipboardHandle X11Desktop::GetClipboardData(uint32_t format) {
    return clipboardService->GetData(format);
}

size_t X11Desktop::GlobalSize(ClipboardHandle handle) {
    return clipboardService->Size(handle);
}

std::optional<SharedText> X11Desktop::GlobalLock(ClipboardHandle handle) {
    return clipboardService->Lock(handle);
}

void X11Desktop::GlobalUnlock(ClipboardHandle) {}

uint32_t X11Desktop::DragQueryFileCount(ClipboardHandle drop) {
    return clipboardService->FileCount(drop);
}

std::u16string X11Desktop::DragQueryFile(ClipboardHandle drop, uint32_t index, uint32_t capacity) {
    return clipboardService->FileName(drop, index, capacity);
}

uint32_t X11Desktop::EnumClipboardFormats(uint32_t format) {
    return clipboardService->NextFormat(format);
}

bool X11Desktop::SetClipboardData(uint32_t format, SharedText text) {
    return clipboardService->SetData(format, std::move(text));
}

WindowHandle X11Desktop::SetClipboardViewer(WindowHandle window) {
    if (!FindWindow(window)) {
        return kNoWindow;
    }
    // X has no chain of viewers: each program hears of every change itself, so there is
    // never a next member to pass the message on to.
    viewer = window;
    // The joining window is told of the current contents from within the call.
    Deliver(window, Msg::DrawClipboard, 0, 0);
    return kNoWindow;
}

void X11Desktop::UseClipboard(ClipboardService& service) {
    clipboardService = &service;
    WatchClipboardRead();
}

bool X11Desktop::XSelectionIsClipboard() const {
    return clipboardService == clipboard.get();
}

void X11Desktop::AnnounceClipboardChange() {
    if (viewer != kNoWindow) {
        Deliver(viewer, Msg::DrawClipboard, 0, 0);
    }
}

void X11Desktop::WatchClipboardRead() {
    if (!clipboardWatch) {
        return;
    }
    if (!XSelectionIsClipboard()) {
        clipboardWatch->stop();
    } else if (clipboard->Reading() && !clipboardWatch->isActive()) {
        clipboardWatch->start();
    } else if (!clipboard->Reading() && clipboardWatch->isActive()) {
        clipboardWatch->stop();
    }
}

bool X11Desktop::ChangeClipboardChain(WindowHandle window, WindowHandle) {
    if (viewer != window || window == kNoWindow) {
        return false;
    }
    viewer = kNoWindow;
    return true;
}

// ---- Tray, menus, message boxes -------------------------------------------------------------

bool X11Desktop::Shell_NotifyIcon(uint32_t operation, const NotifyIconData& data) {
    const bool applied = tray->Apply(operation, data);
    if (trayMenu && applied && operation != Nim::Delete) {
        // A balloon tells of a capture or a step: the menu's entries follow.
        QTimer::singleShot(0, trayMenu.get(), [this] { RefreshTrayMenu(); });
    }
    return applied;
}

void X11Desktop::ExportTrayMenu() {
    trayMenu = std::make_unique<QMenu>();
    QObject::connect(trayMenu.get(), &QMenu::aboutToShow, bridge.get(),
                     [this] { RefreshTrayMenu(); });
    QObject::connect(trayMenu.get(), &QMenu::triggered, bridge.get(), [this](QAction* action) {
        // What the tray's popup menu does: the main window comes to the foreground, then
        // the choice reaches it (and goes on the clipboard once the focus leaves it).
        if (!action->data().isValid() || mainWindow == kNoWindow) {
            return;
        }
        const uint32_t command = action->data().toUInt();
        SetForegroundWindow(mainWindow);
        // The activation comes from the window manager a moment later; the choice waits
        // for it (a second at most), as it follows it from the popup menu.
        auto* wait = new QTimer(bridge.get());
        auto started = std::chrono::steady_clock::now();
        QObject::connect(wait, &QTimer::timeout, bridge.get(), [this, wait, command, started] {
            if (GetActiveWindow() != mainWindow &&
                std::chrono::steady_clock::now() - started < std::chrono::seconds(1)) {
                return;
            }
            wait->deleteLater();
            wait->stop();
            PostMessage(mainWindow, Msg::Command, MakeLong(command, 0), 0);
        });
        wait->start(20);
    });
}

void X11Desktop::RefreshTrayMenu() {
    QSystemTrayIcon* icon = tray->Icon();
    if (!trayMenu || !icon || mainWindow == kNoWindow || menusOpen > 0) {
        return;
    }
    // The program's popup menu as it would open now, asked of the main window.
    Menu popup;
    if (SendMessage(mainWindow, Msg::GetPopupMenu, 0, reinterpret_cast<intptr_t>(&popup)) != 1) {
        return;
    }
    // The entries keep their identities while nothing changes: a tray may show the menu.
    std::string key;
    std::function<void(const Menu&)> describe = [&](const Menu& items) {
        for (const MenuItem& item : items.items) {
            key += std::to_string(static_cast<int>(item.kind)) + ":" +
                   std::to_string(item.command) + ":" + ToUtf8(item.text) + "\n";
            describe(item.submenu);
            key += "-\n";
        }
    };
    describe(popup);
    if (key == trayMenuKey && icon->contextMenu() == trayMenu.get()) {
        return;
    }
    trayMenuKey = std::move(key);
    std::function<void(QMenu&, const Menu&)> build = [&](QMenu& menu, const Menu& items) {
        for (const MenuItem& item : items.items) {
            switch (item.kind) {
                case MenuItem::Kind::Separator:
                    menu.addSeparator();
                    break;
                case MenuItem::Kind::String:
                    menu.addAction(ToQString(item.text))
                        ->setData(QVariant::fromValue(item.command));
                    break;
                case MenuItem::Kind::Popup: {
                    QMenu* sub = menu.addMenu(ToQString(item.text));
                    // The choice reaches the root menu's handler.
                    QObject::connect(sub, &QMenu::triggered, trayMenu.get(), &QMenu::triggered);
                    build(*sub, item.submenu);
                    break;
                }
            }
        }
    };
    for (QAction* old : trayMenu->actions()) {
        if (QMenu* sub = old->menu()) {
            sub->deleteLater();
        }
    }
    trayMenu->clear();
    build(*trayMenu, popup);
    if (icon->contextMenu() != trayMenu.get()) {
        icon->setContextMenu(trayMenu.get());
    }
}

bool X11Desktop::TrackPopupMenu(const Menu& popup, uint32_t, Point screenPoint,
                                WindowHandle owner) {
    if (!FindWindow(owner)) {
        return false;
    }
    // Each report is news of input: the tick after it asks for the key state afresh.
    imitation::MenuReports reports(
        [this, owner](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            ++inputEpoch;
            Deliver(owner, message, wParam, lParam);
        },
        [this, owner](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            PostMessage(owner, message, wParam, lParam);
        });
    QMenu root;
    uintptr_t nextMenuHandle = 0x4D000001;
    std::function<void(QMenu&, const Menu&)> build = [&](QMenu& menu, const Menu& items) {
        const uintptr_t menuHandle = nextMenuHandle++;
        // The menu shows its separators where the program put them, a leading one too.
        menu.setSeparatorsCollapsible(false);
        menu.installEventFilter(bridge.get());
        for (const MenuItem& item : items.items) {
            switch (item.kind) {
                case MenuItem::Kind::Separator:
                    menu.addSeparator();
                    break;
                case MenuItem::Kind::String: {
                    QAction* action = menu.addAction(ToQString(item.text));
                    action->setData(QVariant::fromValue(item.command));
                    break;
                }
                case MenuItem::Kind::Popup: {
                    QMenu* sub = menu.addMenu(ToQString(item.text));
                    build(*sub, item.submenu);
                    break;
                }
            }
        }
        QObject::connect(
            &menu, &QMenu::hovered, bridge.get(), [&reports, &menu, menuHandle](QAction* action) {
                if (action->menu()) {
                    // A submenu is named by its position.
                    reports.ItemSelected(static_cast<uint32_t>(menu.actions().indexOf(action)),
                                         imitation::kMenuHilite | imitation::kMenuPopup,
                                         menuHandle);
                } else if (!action->isSeparator()) {
                    reports.ItemSelected(action->data().toUInt(), imitation::kMenuHilite,
                                         menuHandle);
                }
            });
    };
    build(root, popup);
    WaitForForeground(owner);
    ++menusOpen;
    QAction* chosen = root.exec(QPoint(screenPoint.x, screenPoint.y));
    --menusOpen;
    reports.Closed(chosen && chosen->data().isValid() ? chosen->data().toUInt() : 0);
    return true;
}

int X11Desktop::MessageBox(WindowHandle owner, const std::u16string& text,
                           const std::u16string& caption, uint32_t) {
    // A box that nobody will see (closed at once while the program closes, or with no
    // display left) is said on standard error instead.
    if (closeRequested || displayGone) {
        std::fprintf(stderr, "kestrio: %s\n", ToUtf8(text).c_str());
    }
    if (displayGone) {
        return Id::Ok;
    }
    WindowRec* ownerRec = FindWindow(owner);
    QWidget* parent = ownerRec && ownerRec->top->isVisible() ? ownerRec->top : nullptr;
    QMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQString(text), QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.winId();
    SetWindowClass(&box, "message");
    // The text, for tools that look at the desktop's windows.
    SetTextProperty(&box, text);
    messageBoxes.emplace_back(&box);
    if (closeRequested) {
        QTimer::singleShot(0, &box, [&box] { box.done(QMessageBox::Ok); });
    }
    box.exec();
    std::erase_if(messageBoxes, [&](const QPointer<QMessageBox>& b) { return b == &box || !b; });
    return Id::Ok;
}

void X11Desktop::RequestClose() {
    closeRequested = true;
    if (mainWindow == kNoWindow) {
        return;  // DoModal posts the close once the main window is there
    }
    // Whatever runs modally ends first, innermost first, so that the main window's own run
    // can end after them.
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i) {
        QApplication::activePopupWidget()->close();
    }
    for (const QPointer<QMessageBox>& box : messageBoxes) {
        if (box) {
            box->done(QMessageBox::Ok);
        }
    }
    for (auto it = modalStack.rbegin(); it != modalStack.rend(); ++it) {
        PostMessage((*it)->handle, Msg::Close, 0, 0);
    }
}

}  // namespace kestrio::x11
