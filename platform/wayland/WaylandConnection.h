// The program's own connection to the Wayland compositor, beside whatever Qt uses.
//
// Qt 6.4 on XWayland sees nothing of the Wayland session, and on its Wayland platform it
// cannot watch the clipboard unfocused nor place a window. This connection asks the
// compositor directly for what the program needs and runs from Qt's event loop: what
// arrives on the socket is dispatched when it arrives, and requests are flushed before
// the loop sleeps. Nothing here ever waits for the compositor after start-up.
#pragma once

#include <wayland-client.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DataControl.h"

class QSocketNotifier;
class QObject;

struct zwlr_layer_shell_v1;

namespace kestrio::wayland {

class WaylandConnection {
public:
    // Connects to $WAYLAND_DISPLAY; null when there is no compositor to connect to. Of the
    // data-control protocols the compositor offers, the first in kDataControlProtocols is
    // used, or only `dataControl` when it is given.
    static std::unique_ptr<WaylandConnection> Connect(
        const DataControlProtocol* dataControl = nullptr);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* Display() const { return display; }
    wl_seat* Seat() const { return seat; }
    wl_compositor* Compositor() const { return compositor; }
    wl_shm* Shm() const { return shm; }
    // The data-control manager, and its protocol; null where the compositor has neither.
    wl_proxy* DataControl() const { return dataControl; }
    const DataControlProtocol* DataControlKind() const { return dataControlKind; }
    zwlr_layer_shell_v1* LayerShell() const { return layerShell; }
    uint32_t LayerShellVersion() const { return layerShellVersion; }
    // Whether the compositor offers a global of this interface.
    bool Has(const std::string& interface) const;

    // The seat's keyboard, while the seat has one: asking a seat for a keyboard it has
    // never had is a protocol error that ends the connection (a headless session, a
    // keyboard plugged in later). `listener` hears the keyboard from when it comes until
    // it goes, and again when it comes back; null stops listening.
    void WatchKeyboard(const wl_keyboard_listener* listener, void* data);
    bool HasKeyboard() const { return keyboard != nullptr; }

    // Reads and dispatches what has arrived; never waits.
    void Dispatch();
    // Waits until the compositor has handled every request sent so far. Nothing is
    // dispatched meanwhile: what arrives is dispatched from the event loop afterwards.
    void Sync();
    void Flush();
    // Whether the compositor has gone away (or ended the connection).
    bool IsLost() const { return lost; }
    // Called once when the compositor has gone away.
    std::function<void()> onLost;

private:
    WaylandConnection() = default;
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, uint32_t name);
    static void Capabilities(void* data, wl_seat* seat, uint32_t capabilities);
    void BindDataControl(const DataControlProtocol* only);
    void UpdateKeyboard();
    void DropKeyboard();
    void Lost();

    wl_display* display = nullptr;
    wl_event_queue* syncQueue = nullptr;  // Sync's own, so that it dispatches nothing else
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_proxy* dataControl = nullptr;
    const DataControlProtocol* dataControlKind = nullptr;
    struct Offered {
        uint32_t name = 0;
        uint32_t version = 0;
    };
    std::vector<std::pair<const DataControlProtocol*, Offered>> dataControlsOffered;
    uint32_t seatCapabilities = 0;
    uint32_t seatVersion = 0;
    wl_keyboard* keyboard = nullptr;
    const wl_keyboard_listener* keyboardListener = nullptr;
    void* keyboardData = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    uint32_t layerShellVersion = 0;
    std::set<std::string> interfaces;  // every global's interface
    std::unique_ptr<QObject> owner;
    bool lost = false;
};

}  // namespace kestrio::wayland
