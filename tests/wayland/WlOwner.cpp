// A clipboard owner of the tests, on data-control: the kinds of offer a desktop's programs
// make, hostile ones included, which wl-copy cannot make. It speaks the data-control
// protocol the program prefers among those the compositor offers, or the one named by
// `--protocol MANAGER` (ext_data_control_manager_v1, zwlr_data_control_manager_v1).
//
//   kestrio_wl_owner text TEXT       TEXT as text/plain;charset=utf-8 and text/plain
//   kestrio_wl_owner files LIST      LIST as text/uri-list, with a text beside it
//   kestrio_wl_owner secret TEXT     TEXT marked secret (x-kde-passwordManagerHint)
//   kestrio_wl_owner mimes N         N types, the text among them
//   kestrio_wl_owner hang            a text that never comes: the pipe is never closed
//   kestrio_wl_owner endless         a text without end
//   kestrio_wl_owner midway TEXT     half of TEXT, then the owner dies
//   kestrio_wl_owner offer ANSWER TYPE DATA [TYPE DATA ...]
//                                    the types given, each answered with its data: whole,
//                                    slowly (16 KiB every 20 ms), never, or halfway (half,
//                                    then nothing more and the pipe left open); a DATA of
//                                    "@FILE" is that file's bytes
//
// Prints "ready" once the selection is set and ends when another selection replaces it,
// or on SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DataControl.h"

namespace {

struct Owner {
    std::string mode;
    std::string answer = "whole";
    std::string text;
    std::vector<std::string> data;  // of each type, for "offer"
    std::vector<std::string> types;
    wl_seat* seat = nullptr;
    const kestrio::wayland::DataControlProtocol* wanted = nullptr;  // null: the preferred
    const kestrio::wayland::DataControlProtocol* protocol = nullptr;
    wl_proxy* manager = nullptr;
    bool cancelled = false;
    std::vector<int> held;     // pipes a hanging owner keeps open
    std::vector<int> endless;  // pipes an endless owner writes into
    struct Slow {
        int fd;
        std::string rest;
    };
    std::vector<Slow> slow;  // pipes a slow owner feeds piece by piece
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* owner = static_cast<Owner*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !owner->seat) {
        owner->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (const auto* protocol = kestrio::wayland::FindDataControl(interface)) {
        // The first offered in the order of preference, or the one asked for.
        const auto& order = kestrio::wayland::kDataControlProtocols;
        const auto rank = [&](const kestrio::wayland::DataControlProtocol* p) {
            return std::find(std::begin(order), std::end(order), p) - std::begin(order);
        };
        const bool wanted = owner->wanted
                                ? protocol == owner->wanted
                                : !owner->protocol || rank(protocol) < rank(owner->protocol);
        if (wanted) {
            if (owner->manager) {
                owner->protocol->destroyManager(owner->manager);
            }
            owner->protocol = protocol;
            owner->manager =
                static_cast<wl_proxy*>(wl_registry_bind(registry, name, protocol->manager, 1));
        }
    }
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void Send(void* data, wl_proxy*, const char* mime, int32_t fd) {
    auto* owner = static_cast<Owner*>(data);
    const std::string type = mime;
    if (owner->mode == "hang") {
        owner->held.push_back(fd);
        return;
    }
    if (owner->mode == "endless") {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        owner->endless.push_back(fd);
        return;
    }
    if (owner->mode == "offer") {
        std::string bytes;
        for (size_t i = 0; i < owner->types.size(); ++i) {
            if (owner->types[i] == type) {
                bytes = owner->data[i];
            }
        }
        if (owner->answer == "never") {
            owner->held.push_back(fd);
        } else if (owner->answer == "halfway") {
            WriteAll(fd, bytes.substr(0, bytes.size() / 2));
            owner->held.push_back(fd);
        } else if (owner->answer == "slowly") {
            owner->slow.push_back({fd, bytes});
        } else {
            WriteAll(fd, bytes);
            close(fd);
        }
        return;
    }
    if (owner->mode == "midway") {
        WriteAll(fd, owner->text.substr(0, owner->text.size() / 2));
        // Dies as a crashing program does: no goodbye to the compositor.
        _exit(3);
    }
    if (type == "x-kde-passwordManagerHint") {
        WriteAll(fd, "secret");
    } else if (owner->mode == "files" && type == "text/uri-list") {
        WriteAll(fd, owner->text);
    } else if (owner->mode == "files") {
        WriteAll(fd, "the text beside the files");
    } else {
        WriteAll(fd, owner->text);
    }
    close(fd);
}

void Cancelled(void* data, wl_proxy*) {
    static_cast<Owner*>(data)->cancelled = true;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    Owner owner;
    if (argc > 2 && std::strcmp(argv[1], "--protocol") == 0) {
        owner.wanted = kestrio::wayland::FindDataControl(argv[2]);
        if (!owner.wanted) {
            std::fprintf(stderr, "no data-control protocol %s\n", argv[2]);
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [--protocol MANAGER] MODE [ARG]\n", argv[0]);
        return 2;
    }
    owner.mode = argv[1];
    owner.text = argc > 2 ? argv[2] : "";
    owner.types = {"text/plain;charset=utf-8", "text/plain"};
    if (owner.mode == "files") {
        owner.types.insert(owner.types.begin(), "text/uri-list");
    } else if (owner.mode == "secret") {
        owner.types.push_back("x-kde-passwordManagerHint");
    } else if (owner.mode == "mimes") {
        const int count = std::atoi(owner.text.c_str());
        owner.text = "offered with " + std::to_string(count) + " types";
        for (int i = static_cast<int>(owner.types.size()); i < count; ++i) {
            owner.types.push_back("application/x-kestrio-test-" + std::to_string(i));
        }
    } else if (owner.mode == "hang" || owner.mode == "endless") {
        owner.text = "never whole";
    } else if (owner.mode == "offer") {
        owner.answer = owner.text;
        owner.types.clear();
        for (int i = 3; i + 1 < argc; i += 2) {
            owner.types.emplace_back(argv[i]);
            std::string data = argv[i + 1];
            if (data.rfind('@', 0) == 0) {
                std::ifstream file(data.substr(1), std::ios::binary);
                data.assign(std::istreambuf_iterator<char>(file), {});
            }
            owner.data.push_back(std::move(data));
        }
    }

    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener registryListener = {Global, GlobalRemove};
    wl_registry_add_listener(registry, &registryListener, &owner);
    wl_display_roundtrip(display);
    if (!owner.seat || !owner.manager) {
        std::fprintf(stderr, "no seat or no data-control\n");
        return 1;
    }
    const kestrio::wayland::DataControlProtocol& protocol = *owner.protocol;
    wl_proxy* device = protocol.getDevice(owner.manager, owner.seat);
    wl_proxy* source = protocol.createSource(owner.manager);
    static const kestrio::wayland::DataControlSourceListener sourceListener = {Send, Cancelled};
    kestrio::wayland::Listen(source, sourceListener, &owner);
    for (const std::string& type : owner.types) {
        protocol.offer(source, type.c_str());
    }
    protocol.setSelection(device, source);
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);

    const std::string chunk(64 * 1024, 'x');
    while (!owner.cancelled) {
        wl_display_flush(display);
        std::vector<pollfd> fds = {{wl_display_get_fd(display), POLLIN, 0}};
        for (const int fd : owner.endless) {
            fds.push_back({fd, POLLOUT, 0});
        }
        if (poll(fds.data(), fds.size(), owner.slow.empty() ? -1 : 20) < 0) {
            continue;
        }
        for (auto it = owner.slow.begin(); it != owner.slow.end();) {
            const size_t piece = std::min<size_t>(it->rest.size(), 16 * 1024);
            WriteAll(it->fd, it->rest.substr(0, piece));
            it->rest.erase(0, piece);
            if (it->rest.empty()) {
                close(it->fd);
                it = owner.slow.erase(it);
            } else {
                ++it;
            }
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_dispatch(display) < 0) {
                break;
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & (POLLERR | POLLHUP)) {
                close(fds[i].fd);
                std::erase(owner.endless, fds[i].fd);
            } else if (fds[i].revents & POLLOUT) {
                if (write(fds[i].fd, chunk.data(), chunk.size()) < 0 && errno != EAGAIN) {
                    close(fds[i].fd);
                    std::erase(owner.endless, fds[i].fd);
                }
            }
        }
    }
    protocol.destroySource(source);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
