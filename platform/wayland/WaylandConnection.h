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

class QSocketNotifier;
class QObject;

struct zwlr_data_control_manager_v1;
struct zwlr_layer_shell_v1;

namespace kestrio::wayland {

class WaylandConnection {
public:
    // Connects to $WAYLAND_DISPLAY; null when there is no compositor to connect to.
    static std::unique_ptr<WaylandConnection> Connect();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* Display() const { return display; }
    wl_seat* Seat() const { return seat; }
    wl_compositor* Compositor() const { return compositor; }
    wl_shm* Shm() const { return shm; }
    zwlr_data_control_manager_v1* DataControl() const { return dataControl; }
    zwlr_layer_shell_v1* LayerShell() const { return layerShell; }
    uint32_t LayerShellVersion() const { return layerShellVersion; }
    // Whether the compositor offers a global of this interface.
    bool Has(const std::string& interface) const;

    // Reads and dispatches what has arrived; never waits.
    void Dispatch();
    void Flush();
    // Called once when the compositor has gone away.
    std::function<void()> onLost;

private:
    WaylandConnection() = default;
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, uint32_t name);
    void Lost();

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    zwlr_data_control_manager_v1* dataControl = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    uint32_t layerShellVersion = 0;
    std::set<std::string> interfaces;  // every global's interface
    std::unique_ptr<QObject> owner;
    bool lost = false;
};

}  // namespace kestrio::wayland
