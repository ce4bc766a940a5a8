#include "WaylandSession.h"

#include <QTimer>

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

#include "res/Resources.h"
#include "shell/WinConst.h"

namespace kestrio::wayland {

namespace {

// A clipboard the program cannot see: where the compositor lets no program without the focus
// read its clipboard and does not keep the X selection in step with it. It opens for
// nothing, so the program neither files what it cannot read nor writes over it.
class UnreachableClipboard final : public x11::ClipboardService {
public:
    UnreachableClipboard() { unreachable = true; }
    bool Close() override {
        Closed();
        return true;
    }
    bool SetData(uint32_t, SharedText) override { return false; }
};

// Without data-control the X selection is all the program sees. mutter (GNOME) keeps it in
// step with the Wayland clipboard both ways whoever has the focus, and offers gtk_shell1,
// which no other compositor without data-control does. KWin and wlroots give an X program
// the Wayland clipboard only while an X window has the focus, yet take an X program's at any
// time: there the program would see nothing copied in a native program, and what it put on
// the clipboard would replace a text it never read.
bool XSelectionFollowsClipboard(const WaylandConnection& wl) {
    return wl.Has("gtk_shell1");
}

// What the user is told when the compositor cuts the connection (or goes away).
constexpr std::u16string_view kConnectionLost =
    u"The connection to the Wayland compositor was lost. Start Kestrio again.";
constexpr std::u16string_view kClipboardLost =
    u"The connection to the Wayland compositor was lost: Kestrio no longer sees the "
    u"clipboard, and puts nothing on it. Start Kestrio again.";

void ListenToPortal(GlobalShortcutsPortal& portal, SessionHotKeys& hotKeys) {
    portal.onActivated = [&hotKeys](const std::string& id) { hotKeys.OnPortalActivated(id); };
    portal.onBound = [&hotKeys](const std::vector<GlobalShortcutsPortal::Bound>& bound) {
        hotKeys.OnPortalBound(bound);
    };
}

}  // namespace

struct WaylandSession::Parts {
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandClipboard> clipboard;
    std::unique_ptr<UnreachableClipboard> unreachable;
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
    // X selection where the compositor keeps it in step with its own (GNOME); elsewhere
    // none at all.
    if (wl.DataControl()) {
        parts->clipboard = std::make_unique<WaylandClipboard>(
            wl, [&desktop] { desktop.AnnounceClipboardChange(); });
        if (parts->clipboard->Available()) {
            desktop.UseClipboard(*parts->clipboard);
        }
    }
    if (!(parts->clipboard && parts->clipboard->Available()) && !XSelectionFollowsClipboard(wl)) {
        std::fprintf(stderr,
                     "kestrio: the compositor lets no program read its clipboard (it offers "
                     "neither ext_data_control_manager_v1 nor zwlr_data_control_manager_v1): "
                     "Kestrio neither files copies nor puts texts on the clipboard\n");
        parts->unreachable = std::make_unique<UnreachableClipboard>();
        desktop.UseClipboard(*parts->unreachable);
    }
    Parts* raw = parts.get();
    wl.onLost = [raw, &desktop] {
        const bool clipboard = raw->clipboard && raw->clipboard->Available();
        if (raw->clipboard) {
            raw->clipboard->ConnectionLost();
        }
        // Said once the loop is back: the box runs a loop of its own.
        QTimer::singleShot(0, [&desktop, clipboard] {
            desktop.MessageBox(desktop.MainWindow(),
                               std::u16string(clipboard ? kClipboardLost : kConnectionLost),
                               std::u16string(kAppName), Mb::Ok);
        });
    };

    // The hot keys and the chord.
    parts->chord = std::make_unique<ChordWatch>(wl, [&desktop] { desktop.KeyStateChanged(); });
    ChordWatch* chord = parts->chord.get();
    desktop.SetKeyStateSource([chord](uint32_t vk) { return chord->KeyState(vk); });
    parts->sway = SwayIpc::Connect();
    if (!parts->sway) {
        parts->kde = KdeGlobalAccel::Connect();
    }
    if (!parts->sway && !parts->kde) {
        parts->portal = GlobalShortcutsPortal::Connect();
    }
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
        parts->windows = std::make_unique<LayerWindows>(desktop, wl, *chord, parts->sway.get());
        desktop.UsePresenter(*parts->windows);
    }
    return std::unique_ptr<WaylandSession>(new WaylandSession(std::move(parts)));
}

WaylandSession::WaylandSession(std::unique_ptr<Parts> parts) : parts(std::move(parts)) {}

WaylandSession::~WaylandSession() = default;

}  // namespace kestrio::wayland
