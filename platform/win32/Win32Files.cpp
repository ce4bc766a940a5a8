/*
 * Reads and saves a file through the Win32 W functions, and turns text bytes into UTF-8. A save
 * goes through a second file beside the target, whose name carries the process id and a count, and
 * ends with a rename over the target. The cleanup reads that same name back, so the builder and
 * the parser must change together. Failures come back as an empty optional or false, not as
 * exceptions of this code's own.
 */
#include "Win32Files.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <vector>

#include "WideText.h"
#include "WinApi.h"

namespace kestrio::win32 {

namespace {

constexpr wchar_t kTemporaryInfix[] = L".tmp.";

// Sole owner of a file handle; a copy would close it twice. Empty means INVALID_HANDLE_VALUE, as
// CreateFileW reports failure. OpenProcess reports it with null instead, so ProcessRunning keeps a
// plain HANDLE.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool Valid() const { return handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle; }
    // Marks the handle empty even if closing fails, so the destructor does not close it again.
    // With nothing open it counts as success.
    bool Close() {
        if (!Valid()) {
            return true;
        }
        const bool closed = ::CloseHandle(handle) != 0;
        handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle;
};

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit length, so the bytes go out in pieces of at most 1 MiB:
        // 2,500,000 bytes become 1,048,576, 1,048,576 and 402,848.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        // A successful write of zero bytes would leave `done` where it is and loop forever, so it
        // counts as failure.
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool ProcessRunning(unsigned long processId) {
    if (processId == ::GetCurrentProcessId()) {
        return true;
    }
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) {
        // A process we may not look at is still a process.
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so opening it
    // proves nothing: the exit code decides.
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

}  // namespace

std::wstring PathOf(const std::string& name) {
    return WideOfUtf8(name);
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        return std::nullopt;
    }
    std::string bytes;
    std::vector<char> buffer(1 << 16);
    // Reads until a read yields nothing, without asking for the size first. An empty file gives an
    // empty string, which differs from the nullopt of a failure.
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                        nullptr)) {
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        bytes.append(buffer.data(), read);
    }
    return bytes;
}

std::wstring TemporaryName(const std::wstring& path, unsigned long processId, unsigned count) {
    return path + kTemporaryInfix + std::to_wstring(processId) + L"." + std::to_wstring(count);
}

bool ReplaceFileAtomically(const std::wstring& path, const std::string& bytes) {
    // Shared by all saves of the process and atomic, so saves on two threads draw different
    // counts.
    static std::atomic<unsigned> counter = 0;
    std::wstring temporary;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = TemporaryName(path, ::GetCurrentProcessId(), counter++);
        created = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a taken name is worth another count. Other errors, such as a missing directory,
        // would meet the next name too.
        if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    Handle file(created);
    if (!file.Valid()) {
        return false;
    }
    // Every byte on the disk before the name moves: a crash or a power cut then leaves
    // either the old file or the new one, never a part.
    const bool written = WriteAll(file.Get(), bytes) && ::FlushFileBuffers(file.Get());
    // Must come before the move: the file was opened with no sharing, so its open handle would
    // block the rename.
    const bool closed = file.Close();
    if (written && closed &&
        ::MoveFileExW(temporary.c_str(), path.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    ::DeleteFileW(temporary.c_str());
    return false;
}

bool PathExists(const std::wstring& path) {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return false;
        default:
            // Something is there that cannot be looked at (access denied, in use).
            return true;
    }
}

void RemoveStaleTemporaries(const std::wstring& path) {
    const std::wstring prefix = path + kTemporaryInfix;
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring directory = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::wstring namePrefix = prefix.substr(directory.size());
    do {
        const std::wstring name = found.cFileName;
        // The wildcard can also match a short 8.3 name, so the long name is checked again.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            name.compare(0, namePrefix.size(), namePrefix) != 0) {
            continue;
        }
        // <path>.tmp.<process id>.<count>, nothing else.
        const wchar_t* rest = name.c_str() + namePrefix.size();
        wchar_t* end = nullptr;
        // After the prefix, 1234.7 parses as process 1234 and count 7. Names ending in old.1 or
        // 1234.7.bak fail a check and stay.
        const unsigned long processId = std::wcstoul(rest, &end, 10);
        if (end == rest || *end != L'.') {
            continue;
        }
        const wchar_t* count = end + 1;
        std::wcstoul(count, &end, 10);
        if (end == count || *end != L'\0') {
            continue;
        }
        if (!ProcessRunning(processId)) {
            ::DeleteFileW((directory + name).c_str());
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

std::string TextAsUtf8(const std::string& bytes) {
    // MultiByteToWideChar fails on a length of zero, which would look like invalid UTF-8 below.
    if (bytes.empty()) {
        return bytes;
    }
    const int size = static_cast<int>(bytes.size());
    // Asks only for the length; with MB_ERR_INVALID_CHARS the result is 0 if any sequence is
    // malformed.
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0) > 0) {
        return bytes;
    }
    const int units = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), units);
    return Utf8OfWide(wide.data(), wide.size());
}

}  // namespace kestrio::win32
