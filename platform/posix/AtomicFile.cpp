#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

namespace kestrio::posix {

namespace {

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `name` as seen from `directory`, for a relative name.
std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory == ".") {
        return name;
    }
    if (directory == "/") {
        return "/" + name;
    }
    return directory + "/" + name;
}

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A process of that id runs (perhaps under another user, which the signal test cannot
// reach but which still runs).
bool ProcessRuns(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The process id in a temporary's name "<base>.tmp.<pid>.<n>", or nothing when the name
// is not one of ours.
std::optional<pid_t> TemporaryOwner(const std::string& name, const std::string& base) {
    const std::string prefix = base + ".tmp.";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const std::string rest = name.substr(prefix.size());
    const size_t dot = rest.find('.');
    if (dot == std::string::npos) {
        return std::nullopt;
    }
    const std::string pid = rest.substr(0, dot);
    // Process ids have at most 7 digits on Linux; a longer number is no id of ours.
    if (!AllDigits(pid) || pid.size() > 9 || !AllDigits(rest.substr(dot + 1))) {
        return std::nullopt;
    }
    const long value = std::stol(pid);
    if (value <= 0) {
        return std::nullopt;  // 0 would name the whole process group to kill()
    }
    return static_cast<pid_t>(value);
}

// Makes the rename itself durable: without it a power cut may bring back the old name.
// Not every file system lets a directory be synced; the file's content is safe anyway.
void SyncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A new, empty file beside `path`, under a name no other writer uses. It is created with
// the permissions the umask allows, like a file made by fopen (mkstemp would make it
// private, and changing the umask meanwhile is not safe with other threads); a target
// that exists passes its own permissions on.
int CreateTemporaryBeside(const std::string& path, std::string& temporaryName) {
    static std::atomic<unsigned> counter = 0;
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryName =
            path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        const int fd = ::open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (exists) {
                ::fchmod(fd, existing.st_mode & 07777);
            }
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Every byte, or false. A short write (a full disk, a file size limit) is an error here,
// not something to retry.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
    // Not blocking, so that opening a pipe returns at once; it is then refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            failed = read < 0;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(read));
    }
    ::close(fd);
    if (failed) {
        return std::nullopt;
    }
    return bytes;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

std::optional<std::string> ResolveLinks(const std::string& path) {
    // The limit the kernel itself puts on a chain of links.
    constexpr int kMaxLinks = 40;
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            // Missing (a dangling link's target) or not a link: the save's own steps
            // meet whatever else is wrong with it.
            return current;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof target) {
            return std::nullopt;
        }
        const std::string next(target, static_cast<size_t>(length));
        current = next.front() == '/' ? next : JoinPath(DirectoryOf(current), next);
    }
    return std::nullopt;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
    // Renaming over a link would put a plain file in its place and leave its target as it
    // was: the file the link names is the one replaced, in its own folder.
    const std::optional<std::string> target = ResolveLinks(path);
    if (!target) {
        return false;
    }
    // The rename needs only the folder's permission; a file the user made read-only is
    // refused as opening it for writing would be.
    if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return false;
    }
    std::string temporaryName;
    const int fd = CreateTemporaryBeside(*target, temporaryName);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, bytes);
    // The content must be on the disk before the new name points at it; otherwise a
    // crash soon after the rename may leave an empty file under the old name.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporaryName.c_str(), target->c_str()) == 0;
    if (!ok) {
        ::unlink(temporaryName.c_str());
        return false;
    }
    SyncDirectory(DirectoryOf(*target));
    return true;
}

int RemoveStaleTemporaries(const std::string& path) {
    const std::optional<std::string> target = ResolveLinks(path);
    if (!target) {
        return 0;
    }
    const std::string directory = DirectoryOf(*target);
    const std::string base = BaseNameOf(*target);
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return 0;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::optional<pid_t> owner = TemporaryOwner(name, base);
        if (owner && (*owner == ::getpid() || !ProcessRuns(*owner))) {
            stale.push_back(JoinPath(directory, name));
        }
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : stale) {
        struct stat info {};
        // Only files: a folder or a link under such a name is not something a save made.
        if (::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::unlink(name.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace kestrio::posix
