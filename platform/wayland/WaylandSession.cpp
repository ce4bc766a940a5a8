#include "WaylandSession.h"

#include <cstdio>
#include <cstdlib>

#include "WaylandClipboard.h"
#include "WaylandConnection.h"
#include "X11Desktop.h"

namespace kestrio::wayland {

struct WaylandSession::Parts {
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandClipboard> clipboard;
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
    if (parts->connection->DataControl()) {
        parts->clipboard = std::make_unique<WaylandClipboard>(
            *parts->connection, [&desktop] { desktop.AnnounceClipboardChange(); });
        if (parts->clipboard->Available()) {
            desktop.UseClipboard(*parts->clipboard);
        }
    }
    return std::unique_ptr<WaylandSession>(new WaylandSession(std::move(parts)));
}

WaylandSession::WaylandSession(std::unique_ptr<Parts> parts) : parts(std::move(parts)) {}

WaylandSession::~WaylandSession() = default;

}  // namespace kestrio::wayland
