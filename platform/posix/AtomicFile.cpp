#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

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
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const size_t read = std::fread(buffer, 1, sizeof buffer, file);
        bytes.append(buffer, read);
        if (read < sizeof buffer) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    if (failed) {
        return std::nullopt;
    }
    return bytes;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
    std::string temporaryName;
    const int fd = CreateTemporaryBeside(path, temporaryName);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, bytes);
    // The content must be on the disk before the new name points at it; otherwise a
    // crash soon after the rename may leave an empty file under the old name.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporaryName.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporaryName.c_str());
        return false;
    }
    SyncDirectory(DirectoryOf(path));
    return true;
}

}  // namespace kestrio::posix
