// sway's IPC (i3's protocol on a local socket, $SWAYSOCK): commands, and the binding
// events of key bindings the program added at run time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace kestrio::wayland {

class SwayIpc {
public:
    // Null when $SWAYSOCK names no sway that answers.
    static std::unique_ptr<SwayIpc> Connect();
    ~SwayIpc();
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;

    // Runs commands (separated by ';' or ','); one success flag per command, nothing when
    // sway did not answer. sway answers at once: this waits at most a second.
    std::optional<std::vector<bool>> Command(const std::string& commands);
    // The configuration as sway read it at start (without what was added at run time).
    std::optional<std::string> Config();
    // Told of the command of each binding sway runs.
    std::function<void(const std::string& command)> onBinding;

private:
    SwayIpc() = default;
    std::optional<std::string> Ask(int fd, uint32_t type, const std::string& payload);
    void ReadEvents();

    int commandFd = -1;
    int eventFd = -1;
    std::string eventBuffer;
    std::unique_ptr<QObject> owner;
};

}  // namespace kestrio::wayland
