#include "WaylandConnection.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "LayerShellProtocol.h"

namespace kestrio::wayland {

std::unique_ptr<WaylandConnection> WaylandConnection::Connect(
    const DataControlProtocol* dataControl) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        return nullptr;
    }
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection());
    connection->display = display;
    connection->registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {&WaylandConnection::Global,
                                                  &WaylandConnection::GlobalRemove};
    wl_registry_add_listener(connection->registry, &listener, connection.get());
    // The globals, then what binding them brought (the seat's name and abilities).
    if (wl_display_roundtrip(display) < 0) {
        return nullptr;
    }
    connection->BindDataControl(dataControl);
    if (wl_display_roundtrip(display) < 0) {
        return nullptr;
    }

    connection->owner = std::make_unique<QObject>();
    auto* notifier = new QSocketNotifier(wl_display_get_fd(display), QSocketNotifier::Read,
                                         connection->owner.get());
    WaylandConnection* self = connection.get();
    QObject::connect(notifier, &QSocketNotifier::activated, connection->owner.get(),
                     [self] { self->Dispatch(); });
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                         connection->owner.get(), [self] { self->Flush(); });
    }
    return connection;
}

WaylandConnection::~WaylandConnection() {
    owner.reset();
    DropKeyboard();
    if (dataControl) {
        dataControlKind->destroyManager(dataControl);
    }
    if (layerShell) {
        zwlr_layer_shell_v1_destroy(layerShell);
    }
    if (seat) {
        wl_seat_destroy(seat);
    }
    if (shm) {
        wl_shm_destroy(shm);
    }
    if (compositor) {
        wl_compositor_destroy(compositor);
    }
    if (registry) {
        wl_registry_destroy(registry);
    }
    if (syncQueue) {
        wl_event_queue_destroy(syncQueue);
    }
    if (display) {
        wl_display_flush(display);
        wl_display_disconnect(display);
    }
}

void WaylandConnection::Global(void* data, wl_registry* registry, uint32_t name,
                               const char* interface, uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    const std::string_view which = interface;
    self->interfaces.emplace(which);
    auto bind = [&](const wl_interface* type, uint32_t most) {
        return wl_registry_bind(registry, name, type, std::min(version, most));
    };
    if (which == wl_seat_interface.name && !self->seat) {
        // The first seat: a desktop session has one.
        self->seatVersion = std::min<uint32_t>(version, 5);
        self->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        static const wl_seat_listener listener = {&WaylandConnection::Capabilities,
                                                  [](void*, wl_seat*, const char*) {}};
        wl_seat_add_listener(self->seat, &listener, self);
    } else if (which == wl_compositor_interface.name && !self->compositor) {
        self->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (which == wl_shm_interface.name && !self->shm) {
        self->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (const DataControlProtocol* protocol = FindDataControl(which)) {
        // Bound once every global is known, the preferred one of those offered.
        self->dataControlsOffered.push_back({protocol, {name, version}});
    } else if (which == zwlr_layer_shell_v1_interface.name && !self->layerShell) {
        self->layerShellVersion = std::min<uint32_t>(version, 4);
        self->layerShell =
            static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    }
}

void WaylandConnection::GlobalRemove(void*, wl_registry*, uint32_t) {
    // The globals the program uses (seat, clipboard, shell) stay for the session's life.
}

void WaylandConnection::BindDataControl(const DataControlProtocol* only) {
    for (const DataControlProtocol* protocol : kDataControlProtocols) {
        if (only && protocol != only) {
            continue;
        }
        for (const auto& [kind, offered] : dataControlsOffered) {
            if (kind == protocol) {
                dataControl = static_cast<wl_proxy*>(
                    wl_registry_bind(registry, offered.name, protocol->manager,
                                     std::min(offered.version, protocol->version)));
                dataControlKind = protocol;
                return;
            }
        }
    }
}

void WaylandConnection::Capabilities(void* data, wl_seat*, uint32_t capabilities) {
    auto* self = static_cast<WaylandConnection*>(data);
    self->seatCapabilities = capabilities;
    self->UpdateKeyboard();
}

void WaylandConnection::WatchKeyboard(const wl_keyboard_listener* listener, void* data) {
    // A listener is set once for a proxy's life: a new one needs a new keyboard.
    DropKeyboard();
    keyboardListener = listener;
    keyboardData = data;
    UpdateKeyboard();
}

void WaylandConnection::UpdateKeyboard() {
    const bool has = (seatCapabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has && !keyboard && keyboardListener && seat && !lost) {
        keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keyboard, keyboardListener, keyboardData);
    } else if (!has) {
        // The seat's last keyboard went (unplugged): the next one comes as a new object.
        DropKeyboard();
    }
}

void WaylandConnection::DropKeyboard() {
    if (!keyboard) {
        return;
    }
    if (seatVersion >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
        wl_keyboard_release(keyboard);
    } else {
        wl_keyboard_destroy(keyboard);
    }
    keyboard = nullptr;
}

bool WaylandConnection::Has(const std::string& interface) const {
    return interfaces.count(interface) > 0;
}

void WaylandConnection::Dispatch() {
    if (lost) {
        return;
    }
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) {
            Lost();
            return;
        }
    }
    // The socket is readable (the notifier woke us); the read itself never waits.
    if (wl_display_read_events(display) < 0 && errno != EAGAIN) {
        Lost();
        return;
    }
    if (wl_display_dispatch_pending(display) < 0) {
        Lost();
        return;
    }
    Flush();
}

void WaylandConnection::Sync() {
    if (lost) {
        return;
    }
    if (!syncQueue) {
        syncQueue = wl_display_create_queue(display);
    }
    if (wl_display_roundtrip_queue(display, syncQueue) < 0) {
        Lost();
        return;
    }
    // The events read meanwhile wait in the main queue, and the socket may not wake the
    // loop for them.
    QTimer::singleShot(0, owner.get(), [this] { Dispatch(); });
}

void WaylandConnection::Flush() {
    if (lost) {
        return;
    }
    // EAGAIN: the socket's buffer is full; what is left goes with the next flush.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        Lost();
    }
}

void WaylandConnection::Lost() {
    if (lost) {
        return;
    }
    lost = true;
    // A protocol error is the program's own fault: said, so that it can be told apart from
    // a compositor that went away.
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    const uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
    if (interface) {
        std::fprintf(stderr,
                     "kestrio: the connection to the Wayland compositor was lost (protocol error "
                     "%u on %s@%u)\n",
                     code, interface->name, id);
    } else {
        std::fprintf(stderr, "kestrio: the connection to the Wayland compositor was lost\n");
    }
    owner.reset();
    if (onLost) {
        onLost();
    }
}

}  // namespace kestrio::wayland
