/*
 * Carries a hot key's name from a short-lived command to the running program over a Unix socket
 * and brings back one line of answer. SendHotKey is the command's end: it checks the name,
 * connects, sends it and turns the answer into an exit status. Listen is the program's end: it
 * takes a lock, binds the socket and has Qt's event loop call Accept when a connection waits. Both
 * ends find the socket through PrivateRuntimeDir and share the name table, so an index means the
 * same action on either side.
 */
#include "HotKeySocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QObject>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrio::wayland {

namespace {

constexpr char kSocketName[] = "/kestrio-hotkey.sock";
constexpr char kLockName[] = "/kestrio-hotkey.lock";
// How long a command may take to name its action, and the program to answer.
constexpr int kLineWaitMs = 200;
// The answer is sent only after the action has run, so this wait has to cover the action too.
constexpr int kAnswerWaitMs = 5000;

bool FillAddress(const std::string& path, sockaddr_un& address) {
    // The terminating zero needs room as well: with Linux's 108-byte field, a path of 107
    // characters fits and one of 108 is refused.
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads one line of at most `limit` bytes, waiting at most `waitMs` in all.
std::optional<std::string> ReadLine(int fd, size_t limit, int waitMs) {
    std::string line;
    while (line.size() < limit) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, waitMs) <= 0) {
            return std::nullopt;
        }
        char c = 0;
        const ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
        if (n <= 0) {
            // A peer that closes without a newline still gets its partial line taken; one that
            // sent nothing gives no line.
            return line.empty() ? std::nullopt : std::optional<std::string>(line);
        }
        if (c == '\n') {
            return line;
        }
        line.push_back(c);
    }
    // The newline must come within the limit: with 64, a name of 63 bytes passes and 64 bytes
    // without a newline are refused.
    return std::nullopt;
}

void Send(int fd, const std::string& text) {
    (void)send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

}  // namespace

std::optional<int> HotKeyIndexOf(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kHotKeyNames)); ++i) {
        if (kHotKeyNames[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> PrivateRuntimeDir(std::string& why) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/') {
        why = "XDG_RUNTIME_DIR is not set";
        return std::nullopt;
    }
    // The folder decides who may reach the socket: it must be the user's own, a real
    // folder, and closed to everyone else.
    struct stat info {};
    // lstat looks at the path itself, so a symbolic link is refused even when it leads to a
    // folder.
    if (lstat(dir, &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = std::string(dir) + " is not a folder";
        return std::nullopt;
    }
    // No group or other bit may be set: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and is
    // refused.
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        why = std::string(dir) + " is not private to this user";
        return std::nullopt;
    }
    return std::string(dir);
}

int SendHotKey(std::string_view name) {
    if (!HotKeyIndexOf(name)) {
        std::fprintf(stderr,
                     "kestrio: unknown hot key \"%.*s\"; one of prior-idx, next-idx, prior-grp, "
                     "next-grp, menu, toggle-focus\n",
                     static_cast<int>(name.size()), name.data());
        return 2;
    }
    std::string why;
    const std::optional<std::string> dir = PrivateRuntimeDir(why);
    if (!dir) {
        std::fprintf(stderr, "kestrio: cannot reach a running Kestrio: %s\n", why.c_str());
        return 1;
    }
    const std::string path = *dir + kSocketName;
    sockaddr_un address{};
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The order matters: the address is filled in before connect reads it, and a path too long
    // never reaches connect.
    if (fd < 0 || !FillAddress(path, address) ||
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "kestrio: no Kestrio is running in this session (nothing at %s)\n",
                     path.c_str());
        if (fd >= 0) {
            close(fd);
        }
        return 1;
    }
    Send(fd, std::string(name) + "\n");
    const std::optional<std::string> answer = ReadLine(fd, 256, kAnswerWaitMs);
    close(fd);
    if (!answer) {
        std::fprintf(stderr, "kestrio: the running Kestrio did not answer\n");
        return 1;
    }
    if (*answer != "ok") {
        std::fprintf(stderr, "kestrio: %s\n", answer->c_str());
        return 1;
    }
    return 0;
}

std::unique_ptr<HotKeySocket> HotKeySocket::Listen(std::function<std::string(int)> onAction,
                                                   std::string& why) {
    const std::optional<std::string> dir = PrivateRuntimeDir(why);
    if (!dir) {
        return nullptr;
    }
    std::unique_ptr<HotKeySocket> socket(new HotKeySocket());
    socket->onAction = std::move(onAction);
    socket->path = *dir + kSocketName;
    // Whoever holds the lock owns the socket; a socket left by a program that died is
    // replaced.
    const std::string lockPath = *dir + kLockName;
    // The lock lasts as long as this descriptor, so the kernel frees it even when the program
    // crashes; the file itself may stay. Close-on-exec keeps programs started from here from
    // holding the lock on.
    socket->lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (socket->lockFd < 0 || flock(socket->lockFd, LOCK_EX | LOCK_NB) != 0) {
        return socket;  // another Kestrio holds it
    }
    sockaddr_un address{};
    if (!FillAddress(socket->path, address)) {
        why = "the runtime folder's name is too long";
        return socket;
    }
    // Done only with the lock held, or it would take away a running program's socket. bind fails
    // on a path that exists, even if nobody listens there.
    unlink(socket->path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // bind creates the socket file under the umask, so 077 leaves it to the user alone. The umask
    // is process-wide and is put back at once.
    const mode_t before = umask(077);
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(before);
    if (!bound || listen(fd, 8) != 0) {
        why = "cannot listen on " + socket->path;
        if (fd >= 0) {
            close(fd);
        }
        return socket;
    }
    // Set only once listening has worked, as this is what Primary goes by.
    socket->listenFd = fd;
    socket->owner = std::make_unique<QObject>();
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, socket->owner.get());
    // The plain pointer stays good when the unique_ptr is returned, since the object itself does
    // not move.
    HotKeySocket* self = socket.get();
    QObject::connect(notifier, &QSocketNotifier::activated, socket->owner.get(),
                     [self] { self->Accept(); });
    return socket;
}

HotKeySocket::~HotKeySocket() {
    // The notifier goes before the descriptor it watches is closed. The socket file is removed
    // only by the instance that bound it, and while the lock is still held, so a successor's new
    // socket is not deleted.
    owner.reset();
    if (listenFd >= 0) {
        unlink(path.c_str());
        close(listenFd);
    }
    if (lockFd >= 0) {
        close(lockFd);
    }
}

void HotKeySocket::Accept() {
    while (true) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // The listening socket is non-blocking, so accept fails once the queue is empty, and that
        // ends the loop.
        if (fd < 0) {
            return;
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        // The kernel supplies the peer's user id, so it does not rest on anything the peer sends.
        // Other users' connections are closed without an answer.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
            close(fd);
            continue;
        }
        const std::optional<std::string> line = ReadLine(fd, 64, kLineWaitMs);
        const std::optional<int> action = line ? HotKeyIndexOf(*line) : std::nullopt;
        if (!action) {
            Send(fd, "unknown hot key\n");
        } else {
            // An empty string means the action was done; other text goes back for the command to
            // print.
            const std::string refusal = onAction(*action);
            Send(fd, refusal.empty() ? "ok\n" : refusal + "\n");
        }
        close(fd);
    }
}

}  // namespace kestrio::wayland
