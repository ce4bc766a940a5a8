#include "WaylandSession.h"

#include <cstdio>
#include <cstdlib>

#include "ChordWatch.h"
#include "HotKeySocket.h"
#include "LayerWindows.h"
#include "SessionHotKeys.h"
#include "WaylandClipboard.h"
#include "WaylandConnection.h"
#include "X11Desktop.h"
#include "gnome/GlobalShortcutsPortal.h"
#include "kde/KdeGlobalAccel.h"
#include "sway/SwayIpc.h"

namespace kestrio::wayland {

namespace {

void ListenToPortal(GlobalShortcutsPortal& portal, SessionHotKeys& hotKeys) {
    portal.onActivated = [&hotKeys](const std::string& id) { hotKeys.OnPortalActivated(id); };
    portal.onDeactivated = [&hotKeys](const std::string& id) { hotKeys.OnPortalDeactivated(id); };
    portal.onBound = [&hotKeys](const std::vector<GlobalShortcutsPortal::Bound>& bound) {
        hotKeys.OnPortalBound(bound);
    };
}

}  // namespace

struct WaylandSession::Parts {
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandClipboard> clipboard;
    std::unique_ptr<SwayIpc> sway;
    std::unique_ptr<KdeGlobalAccel> kde;
    std::unique_ptr<GlobalShortcutsPortal> portal;
    std::unique_ptr<ChordWatch> chord;
    std::unique_ptr<HotKeySocket> socket;
    std::unique_ptr<SessionHotKeys> hotKeys;
    std::unique_ptr<LayerWindows> windows;
};

std::unique_ptr<WaylandSession> WaylandSession::Start(x11::X11Desktop& desktop) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) {
        return nullptr;
    }
    auto parts = std::make_unique<Parts>();
    parts->connection = WaylandConnection::Connect();
    if (!parts->connection) {
        std::fprintf(stderr, "kestrio: cannot connect to the Wayland compositor %s\n", name);
        return nullptr;
    }
    WaylandConnection& wl = *parts->connection;

    // The clipboard: the compositor's own where it lets a program watch it; elsewhere the
    // X selection, which the compositor keeps in step with it (GNOME).
    if (wl.DataControl()) {
        parts->clipboard = std::make_unique<WaylandClipboard>(
            wl, [&desktop] { desktop.AnnounceClipboardChange(); });
        if (parts->clipboard->Available()) {
            desktop.UseClipboard(*parts->clipboard);
        }
    }

    // The hot keys and the chord.
    parts->chord = std::make_unique<ChordWatch>(wl);
    ChordWatch* chord = parts->chord.get();
    desktop.SetKeyStateSource([chord](uint32_t vk) { return chord->KeyDown(vk); });
    parts->sway = SwayIpc::Connect();
    if (!parts->sway) {
        parts->kde = KdeGlobalAccel::Connect();
    }
    if (!parts->sway && !parts->kde) {
        parts->portal = GlobalShortcutsPortal::Connect();
    }
    Parts* raw = parts.get();
    std::string why;
    parts->socket = HotKeySocket::Listen(
        [raw](int action) {
            return raw->hotKeys ? raw->hotKeys->FireAction(action) : std::string("not ready");
        },
        why);
    if (!parts->socket) {
        std::fprintf(stderr, "kestrio: 'kestrio --hotkey' cannot reach this program: %s\n",
                     why.c_str());
    } else {
        parts->hotKeys =
            std::make_unique<SessionHotKeys>(desktop, *parts->socket, parts->sway.get(),
                                             parts->kde.get(), parts->portal.get(), chord);
        desktop.UseHotKeys(*parts->hotKeys);
        if (parts->sway) {
            parts->sway->onBinding = [raw](const std::string& command) {
                raw->hotKeys->OnSwayBinding(command);
            };
        }
        if (parts->kde) {
            parts->kde->onPressed = [raw](const std::string& action) {
                raw->hotKeys->OnKdeShortcut(action);
            };
        }
        if (parts->portal) {
            ListenToPortal(*parts->portal, *parts->hotKeys);
        }
    }

    // The tray: a StatusNotifierItem host may show only the menu the item exports.
    desktop.ExportTrayMenu();

    // The windows: where the compositor draws surfaces of the program's own above the others.
    if (LayerWindows::Available(wl)) {
        parts->windows = std::make_unique<LayerWindows>(desktop, wl, parts->sway.get());
        desktop.UsePresenter(*parts->windows);
    }
    return std::unique_ptr<WaylandSession>(new WaylandSession(std::move(parts)));
}

WaylandSession::WaylandSession(std::unique_ptr<Parts> parts) : parts(std::move(parts)) {}

WaylandSession::~WaylandSession() = default;

}  // namespace kestrio::wayland
