// A native Wayland program of the tests: a window (app_id "kestrio-probe") painted in one
// known colour, that tells on standard output what it receives, and copies text the
// ordinary way (wl_data_device, with the serial of its keyboard focus).
//
// Output lines: "configure W H", "enter" / "leave" (keyboard focus), "key CODE 1|0",
// "mods DEPRESSED", "button X Y 1|0", "copied".
// Input lines: "copy TEXT": the next Ctrl+C copies TEXT (a selection is set with the serial
// of the key that asks for it: the compositor refuses an older one); "quit".
//
//   kestrio_wl_probe [0xAARRGGBB]
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xdg-shell-client-protocol.h"

namespace {

// Connects to the compositor, opens one toplevel window and then serves the Wayland socket and
// standard input from a single poll loop in main. The listeners that need state get the address of
// main's one Probe, so it must stay in place while events are dispatched. Global fills in the
// bound interfaces, the toplevel and surface configure events lead to Paint, and the seat's
// keyboard and pointer events are reported through Say. A copy command only stores its text; a
// later key event hands it to Copy, and Send delivers it whenever another client pastes.
struct Probe {
    // Alpha is in the top byte, then red, green and blue: 0xFF2060A0 is opaque, with red 0x20,
    // green 0x60 and blue 0xA0.
    uint32_t color = 0xFF2060A0;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wm = nullptr;
    wl_data_device_manager* dataManager = nullptr;
    wl_data_device* dataDevice = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    int width = 0;
    int height = 0;
    // Size from the latest toplevel configure, held here until the xdg_surface configure that
    // completes the sequence applies it. Zero leaves the choice to the client.
    int pendingWidth = 0;
    int pendingHeight = 0;
    // Serial of the latest keyboard enter or key event; Copy passes it on with the selection.
    uint32_t keyboardSerial = 0;
    double pointerX = 0;
    double pointerY = 0;
    // Must keep its value after Copy returns, since Send reads it each time a client asks for the
    // selection.
    std::string copied;
    std::string toCopy;  // what the next Ctrl+C copies
    bool running = true;
};

// Flushes after each line because stdout is block buffered on a pipe, and a reader waiting for one
// event would otherwise not see it.
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Makes a new shared memory buffer for each call, as the compositor may still be reading the
// previous one. Width and height must already be set: at 640 by 480 the stride is 2560 bytes and
// the size 1228800.
void Paint(Probe& probe) {
    const int stride = probe.width * 4;
    const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(probe.height);
    const int fd = memfd_create("kestrio-probe", MFD_CLOEXEC);
    // A new memfd has length zero, so it must be grown before its pages can be written through the
    // mapping.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        return;
    }
    auto* pixels =
        static_cast<uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    for (size_t i = 0; i < size / 4; ++i) {
        pixels[i] = probe.color;
    }
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(probe.shm, fd, static_cast<int32_t>(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, probe.width, probe.height, stride,
                                                  WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive, and libwayland duplicates the descriptor when it
    // queues the request, so both can be let go here.
    wl_shm_pool_destroy(pool);
    close(fd);
    // The buffer is destroyed only once the compositor reports it is done reading. The listener is
    // static because libwayland stores its address, not a copy.
    static const wl_buffer_listener release = {
        [](void*, wl_buffer* done) { wl_buffer_destroy(done); }};
    wl_buffer_add_listener(buffer, &release, nullptr);
    // Attach and damage are pending state that takes effect together at the commit. Damage in
    // buffer coordinates needs surface version 4, which is why Global binds the compositor at that
    // version.
    wl_surface_attach(probe.surface, buffer, 0, 0);
    wl_surface_damage_buffer(probe.surface, 0, 0, probe.width, probe.height);
    wl_surface_commit(probe.surface);
}

// ---- The selection, set the ordinary way -------------------------------------------------

void Send(void* data, wl_data_source*, const char*, int32_t fd) {
    const std::string& text = static_cast<Probe*>(data)->copied;
    size_t done = 0;
    // A pipe may take only part of the text, so each round goes on from the bytes already written.
    // A reader that closed early makes write fail, which ends the loop.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The receiver reads until end of file, so closing the descriptor is what tells it the text is
    // complete.
    close(fd);
}

// The entries are positional: target, send, cancelled, then three drag and drop events that are
// ignored. Cancelled arrives when another selection replaces this one, and it is where the source
// is destroyed.
const wl_data_source_listener kSource = {
    [](void*, wl_data_source*, const char*) {},
    Send,
    [](void*, wl_data_source* source) { wl_data_source_destroy(source); },
    [](void*, wl_data_source*) {},
    [](void*, wl_data_source*) {},
    [](void*, wl_data_source*, uint32_t) {},
};

// Stores the text before offering it, because Send serves from the stored copy. Both offered types
// deliver the same bytes, so Send need not look at the type it is asked for.
void Copy(Probe& probe, const std::string& text) {
    probe.copied = text;
    wl_data_source* source = wl_data_device_manager_create_data_source(probe.dataManager);
    wl_data_source_add_listener(source, &kSource, &probe);
    wl_data_source_offer(source, "text/plain;charset=utf-8");
    wl_data_source_offer(source, "text/plain");
    wl_data_device_set_selection(probe.dataDevice, source, probe.keyboardSerial);
    Say("copied");
}

// ---- Keyboard and pointer ----------------------------------------------------------------

const wl_keyboard_listener kKeyboard = {
    [](void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); },
    [](void* data, wl_keyboard*, uint32_t serial, wl_surface*, wl_array*) {
        static_cast<Probe*>(data)->keyboardSerial = serial;
        Say("enter");
    },
    [](void*, wl_keyboard*, uint32_t, wl_surface*) { Say("leave"); },
    [](void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key, uint32_t state) {
        auto* probe = static_cast<Probe*>(data);
        // Stored before the copy below, so that the selection carries the serial of this very key
        // press.
        probe->keyboardSerial = serial;
        Say("key " + std::to_string(key) + " " + std::to_string(state));
        constexpr uint32_t kKeyC = 46;
        // State 1 is a press, so letting go of the key does not copy. With no text waiting, the
        // key is only reported.
        if (key == kKeyC && state == 1 && !probe->toCopy.empty()) {
            Copy(*probe, probe->toCopy);
            // One command arms one copy; a further press needs a new command.
            probe->toCopy.clear();
        }
    },
    [](void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t, uint32_t, uint32_t) {
        Say("mods " + std::to_string(depressed));
    },
    [](void*, wl_keyboard*, int32_t, int32_t) {},
};

// Built member by member: libwayland adds events at the end of the listener (1.23, 1.26),
// which the seat's version 5 never sends, so they stay empty.
const wl_pointer_listener kPointer = [] {
    // The braces set every member to null, including any that a newer header adds.
    wl_pointer_listener listener{};
    listener.enter = [](void* data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x,
                        wl_fixed_t y) {
        auto* probe = static_cast<Probe*>(data);
        // Coordinates arrive as 24.8 fixed point: a raw value of 2688 is 2688 / 256 = 10.5.
        probe->pointerX = wl_fixed_to_double(x);
        probe->pointerY = wl_fixed_to_double(y);
    };
    listener.leave = [](void*, wl_pointer*, uint32_t, wl_surface*) {};
    listener.motion = [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto* probe = static_cast<Probe*>(data);
        probe->pointerX = wl_fixed_to_double(x);
        probe->pointerY = wl_fixed_to_double(y);
    };
    listener.button = [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
        auto* probe = static_cast<Probe*>(data);
        // Button events carry no position, so the one kept from the last enter or motion is used,
        // cut to whole numbers: 10.5 prints as 10.
        Say("button " + std::to_string(static_cast<int>(probe->pointerX)) + " " +
            std::to_string(static_cast<int>(probe->pointerY)) + " " + std::to_string(state));
    };
    // Events without interest still need a handler, as libwayland aborts when an event's listener
    // entry is null.
    listener.axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {};
    listener.frame = [](void*, wl_pointer*) {};
    listener.axis_source = [](void*, wl_pointer*, uint32_t) {};
    listener.axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {};
    listener.axis_discrete = [](void*, wl_pointer*, uint32_t, int32_t) {};
    return listener;
}();

// The compositor may send capabilities more than once; the null checks keep a repeat from creating
// a second keyboard or pointer and reporting each event twice.
void SeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto* probe = static_cast<Probe*>(data);
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !probe->keyboard) {
        probe->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(probe->keyboard, &kKeyboard, probe);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !probe->pointer) {
        probe->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(probe->pointer, &kPointer, probe);
    }
}

const wl_seat_listener kSeat = {SeatCapabilities, [](void*, wl_seat*, const char*) {}};

// ---- The window ----------------------------------------------------------------------------

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* probe = static_cast<Probe*>(data);
    const std::string which = interface;
    if (which == wl_compositor_interface.name) {
        probe->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (which == wl_shm_interface.name) {
        probe->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (which == wl_seat_interface.name && !probe->seat) {
        probe->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
        wl_seat_add_listener(probe->seat, &kSeat, probe);
    } else if (which == xdg_wm_base_interface.name) {
        probe->wm =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        // A client that leaves pings unanswered may be treated as hung by the compositor.
        static const xdg_wm_base_listener ping = {
            [](void*, xdg_wm_base* wm, uint32_t serial) { xdg_wm_base_pong(wm, serial); }};
        xdg_wm_base_add_listener(probe->wm, &ping, probe);
    } else if (which == wl_data_device_manager_interface.name) {
        probe->dataManager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, 3));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Without this, a paste target that closes its pipe early would kill the process inside Send
    // instead of making write fail.
    std::signal(SIGPIPE, SIG_IGN);
    Probe probe;
    if (argc > 1) {
        // Base 16 accepts the digits with or without the 0x prefix.
        probe.color = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 16));
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener registryListener = {Global,
                                                          [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(registry, &registryListener, &probe);
    // Returns once the globals announced at the start have gone through Global, so the pointers
    // can be checked next.
    wl_display_roundtrip(display);
    if (!probe.compositor || !probe.shm || !probe.wm || !probe.seat || !probe.dataManager) {
        std::fprintf(stderr, "the compositor lacks what the probe needs\n");
        return 1;
    }
    probe.dataDevice = wl_data_device_manager_get_data_device(probe.dataManager, probe.seat);
    probe.surface = wl_compositor_create_surface(probe.compositor);
    probe.xdgSurface = xdg_wm_base_get_xdg_surface(probe.wm, probe.surface);
    static const xdg_surface_listener surfaceListener = {
        [](void* data, xdg_surface* surface, uint32_t serial) {
            auto* probe = static_cast<Probe*>(data);
            // The acknowledgement must come before the commit in Paint, which is the commit that
            // answers this configure.
            xdg_surface_ack_configure(surface, serial);
            const int width = probe->pendingWidth > 0 ? probe->pendingWidth : 640;
            const int height = probe->pendingHeight > 0 ? probe->pendingHeight : 480;
            // Only a changed size is reported, but each configure is painted.
            if (width != probe->width || height != probe->height) {
                probe->width = width;
                probe->height = height;
                Say("configure " + std::to_string(width) + " " + std::to_string(height));
            }
            Paint(*probe);
        }};
    xdg_surface_add_listener(probe.xdgSurface, &surfaceListener, &probe);
    probe.toplevel = xdg_surface_get_toplevel(probe.xdgSurface);
    static const xdg_toplevel_listener toplevelListener = {
        [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
            auto* probe = static_cast<Probe*>(data);
            probe->pendingWidth = width;
            probe->pendingHeight = height;
        },
        [](void* data, xdg_toplevel*) { static_cast<Probe*>(data)->running = false; },
        [](void*, xdg_toplevel*, int32_t, int32_t) {},
        [](void*, xdg_toplevel*, wl_array*) {},
    };
    xdg_toplevel_add_listener(probe.toplevel, &toplevelListener, &probe);
    xdg_toplevel_set_app_id(probe.toplevel, "kestrio-probe");
    xdg_toplevel_set_title(probe.toplevel, "another program");
    // This first commit carries no buffer on purpose: it asks for the initial configure, and
    // xdg-shell forbids attaching a buffer before that is acknowledged.
    wl_surface_commit(probe.surface);

    std::string line;
    bool commands = true;  // standard input is open
    while (probe.running) {
        // Requests queued by the callbacks sit in a client-side buffer; without the flush, poll
        // could wait for answers to requests never sent.
        wl_display_flush(display);
        // Poll skips a negative descriptor, so a closed standard input no longer wakes the loop.
        pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {commands ? 0 : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        if ((fds[0].revents & POLLIN) && wl_display_dispatch(display) < 0) {
            break;
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[4096];
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) {
                commands = false;  // runs on without commands
                continue;
            }
            line.append(buffer, static_cast<size_t>(n));
            // A read may end mid-line or hold several lines. After "copy ab" and then "c\nquit\n",
            // the first pass finds no newline, and the second handles "copy abc" and "quit".
            for (size_t end; (end = line.find('\n')) != std::string::npos;) {
                const std::string command = line.substr(0, end);
                line.erase(0, end + 1);
                if (command.rfind("copy ", 0) == 0) {
                    probe.toCopy = command.substr(5);
                } else if (command == "quit") {
                    probe.running = false;
                }
            }
        }
    }
    wl_display_disconnect(display);
    return 0;
}
