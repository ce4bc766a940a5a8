/*
 * Talks to sway over two connections to the same socket: one for questions and their answers, the
 * other for binding events. Connect opens both and subscribes before it lets Qt watch the event
 * socket. From then on Ask blocks its caller until the answer or the time limit, while ReadEvents
 * runs from Qt's event loop. Both collect bytes in a buffer and let TakeMessage cut whole messages
 * from it, since a read may end anywhere in a message.
 */
#include "SwayIpc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kestrio::wayland {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// The magic has no terminating zero, so this is 6 + 4 + 4 = 14 bytes: magic, payload length, type.
constexpr size_t kHeader = sizeof kMagic + 8;
constexpr uint32_t kRunCommand = 0;
constexpr uint32_t kSubscribe = 2;
constexpr uint32_t kGetConfig = 9;
// Events carry the top bit in their type and answers repeat the type of the request, so Ask can
// tell them apart by comparing types.
constexpr uint32_t kEventFlag = 0x80000000u;
constexpr uint32_t kBindingEvent = kEventFlag | 5;
constexpr auto kAnswerLimit = std::chrono::seconds(1);

int ConnectTo(const std::string& path) {
    sockaddr_un address{};
    // The path needs room for its terminating zero as well, hence >= and not >.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Both numbers go out in the machine's own byte order, and the length counts the payload alone:
// ["binding"] is 11 bytes, which makes a message of 25.
std::string Message(uint32_t type, const std::string& payload) {
    std::string message(kMagic, sizeof kMagic);
    const auto length = static_cast<uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    return message + payload;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, so the loop goes on from `done`. MSG_NOSIGNAL
        // turns a closed connection into an error instead of a SIGPIPE that would end the process.
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Takes one whole message off the front of `buffer`, if it holds one.
std::optional<std::pair<uint32_t, std::string>> TakeMessage(std::string& buffer) {
    if (buffer.size() < kHeader) {
        return std::nullopt;
    }
    uint32_t length = 0;
    uint32_t type = 0;
    // Copied, not read through a pointer, because offsets 6 and 10 are not aligned for a uint32_t.
    std::memcpy(&length, buffer.data() + sizeof kMagic, 4);
    std::memcpy(&type, buffer.data() + sizeof kMagic + 4, 4);
    // With a length of 20 the message takes 34 bytes; until they are there the buffer stays
    // untouched and the caller reads more.
    if (buffer.size() < kHeader + length) {
        return std::nullopt;
    }
    std::string payload = buffer.substr(kHeader, length);
    buffer.erase(0, kHeader + length);
    return std::make_pair(type, std::move(payload));
}

}  // namespace

std::unique_ptr<SwayIpc> SwayIpc::Connect() {
    const char* path = std::getenv("SWAYSOCK");
    if (!path) {
        return nullptr;
    }
    // Held from the start, so that each early return closes whatever was opened through the
    // destructor.
    std::unique_ptr<SwayIpc> ipc(new SwayIpc());
    ipc->commandFd = ConnectTo(path);
    ipc->eventFd = ConnectTo(path);
    if (ipc->commandFd < 0 || ipc->eventFd < 0) {
        return nullptr;
    }
    // Asked before the notifier exists; otherwise ReadEvents could take the answer that Ask waits
    // for.
    const std::optional<std::string> subscribed =
        ipc->Ask(ipc->eventFd, kSubscribe, R"(["binding"])");
    if (!subscribed || subscribed->find("true") == std::string::npos) {
        return nullptr;
    }
    // Parent of the notifier and context of the connection: deleting it ends both.
    ipc->owner = std::make_unique<QObject>();
    auto* notifier = new QSocketNotifier(ipc->eventFd, QSocketNotifier::Read, ipc->owner.get());
    SwayIpc* self = ipc.get();
    QObject::connect(notifier, &QSocketNotifier::activated, ipc->owner.get(),
                     [self] { self->ReadEvents(); });
    return ipc;
}

SwayIpc::~SwayIpc() {
    // The notifier has to go before the descriptors are closed, or Qt would still be watching a
    // closed one.
    owner.reset();
    if (commandFd >= 0) {
        close(commandFd);
    }
    if (eventFd >= 0) {
        close(eventFd);
    }
}

std::optional<std::string> SwayIpc::Ask(int fd, uint32_t type, const std::string& payload) {
    if (fd < 0 || !WriteAll(fd, Message(type, payload))) {
        return std::nullopt;
    }
    // Set once for the whole answer, so an answer that comes in small pieces does not extend the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    std::string buffer;
    while (true) {
        // Tried before each read, because one read can bring several messages.
        if (auto message = TakeMessage(buffer)) {
            if (message->first == type) {
                return message->second;
            }
            continue;  // an event on the asking socket: not what was asked
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char piece[4096];
        const ssize_t n = recv(fd, piece, sizeof piece, 0);
        if (n <= 0) {
            return std::nullopt;
        }
        buffer.append(piece, static_cast<size_t>(n));
    }
}

// An answer that is not a JSON array gives an empty list, which differs from the nullopt of no
// answer; a result without "success" counts as false.
std::optional<std::vector<bool>> SwayIpc::Command(const std::string& commands) {
    const std::optional<std::string> answer = Ask(commandFd, kRunCommand, commands);
    if (!answer) {
        return std::nullopt;
    }
    std::vector<bool> results;
    for (const QJsonValue& result :
         QJsonDocument::fromJson(QByteArray::fromStdString(*answer)).array()) {
        results.push_back(result.toObject().value("success").toBool());
    }
    return results;
}

std::optional<std::string> SwayIpc::Config() {
    const std::optional<std::string> answer = Ask(commandFd, kGetConfig, "");
    if (!answer) {
        return std::nullopt;
    }
    return QJsonDocument::fromJson(QByteArray::fromStdString(*answer))
        .object()
        .value("config")
        .toString()
        .toStdString();
}

// Reads one piece per activation; what is left in the socket activates the notifier again. A
// message cut off at the end waits in eventBuffer for the next piece.
void SwayIpc::ReadEvents() {
    char piece[4096];
    const ssize_t n = recv(eventFd, piece, sizeof piece, MSG_DONTWAIT);
    if (n == 0) {
        owner.reset();  // sway has gone
        return;
    }
    if (n < 0) {
        return;
    }
    eventBuffer.append(piece, static_cast<size_t>(n));
    // The message has left the buffer before onBinding runs, and Command uses the other socket, so
    // the callback may send commands.
    while (auto message = TakeMessage(eventBuffer)) {
        if (message->first != kBindingEvent || !onBinding) {
            continue;
        }
        const QJsonObject event =
            QJsonDocument::fromJson(QByteArray::fromStdString(message->second)).object();
        onBinding(event.value("binding").toObject().value("command").toString().toStdString());
    }
}

}  // namespace kestrio::wayland
