// `kestrio --hotkey NAME`: the hot keys for any desktop's own key bindings. The running
// program listens on a local socket in the user's private runtime folder
// ($XDG_RUNTIME_DIR, which must be the user's own and closed to others); the command
// connects, names the action and ends. Only the same user is answered. The first Kestrio
// of a session holds the socket (and a lock beside it); a second one finds it taken.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QObject;

namespace kestrio::wayland {

// The actions' names on the command line, in the hot keys' index order.
inline constexpr std::string_view kHotKeyNames[] = {"prior-idx", "next-idx", "prior-grp",
                                                    "next-grp",  "menu",     "toggle-focus"};
std::optional<int> HotKeyIndexOf(std::string_view name);

// The user's private runtime folder, or nothing with the reason in `why`.
std::optional<std::string> PrivateRuntimeDir(std::string& why);

// The command's side: delivers the action to the running Kestrio. Returns the process's
// exit status (0 delivered, 1 no Kestrio runs or it refused, 2 a wrong name), having said
// what went wrong on standard error.
int SendHotKey(std::string_view name);

class HotKeySocket {
public:
    // `onAction` runs an action by its index and says whether it could.
    // Null when no private runtime folder exists (`why` says so).
    static std::unique_ptr<HotKeySocket> Listen(std::function<std::string(int action)> onAction,
                                                std::string& why);
    ~HotKeySocket();
    HotKeySocket(const HotKeySocket&) = delete;
    HotKeySocket& operator=(const HotKeySocket&) = delete;

    // This program holds the socket: no other Kestrio of the user ran first.
    bool Primary() const { return listenFd >= 0; }

private:
    HotKeySocket() = default;
    void Accept();

    std::function<std::string(int action)> onAction;
    std::string path;
    int lockFd = -1;
    int listenFd = -1;
    std::unique_ptr<QObject> owner;
};

}  // namespace kestrio::wayland
