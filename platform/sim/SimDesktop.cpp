// The simulated desktop itself: its life, and the program's time, files and traces. The rest
// of it lives by concern: windows and messages in SimWindows.cpp, dialogs and their controls
// in SimDialogs.cpp, input, focus, timers and hot keys in SimInput.cpp, the tray, menus and
// message boxes in SimShell.cpp, the clipboard and its viewer chain in SimClipboard.cpp, the
// start of the program's main window in SimProgram.cpp.
#include "SimDesktop.h"

#include <ctime>

#include "SimImpl.h"
#include "shell/Text.h"

namespace kestrio::sim {

// ============================================================================================
// SimDesktop: the test API
// ============================================================================================

SimDesktop::SimDesktop() : impl(std::make_unique<Impl>(*this)) {}

SimDesktop::~SimDesktop() = default;

bool SimDesktop::Running() const {
    auto it = impl->windows.find(impl->mainWindow);
    return it != impl->windows.end() && !it->second.destroyed;
}

int SimDesktop::DroppedChainMessages() const {
    return impl->droppedChainMessages;
}

std::vector<std::string> SimDesktop::TracesContaining(const std::string& needle) const {
    std::vector<std::string> found;
    for (const auto& t : traces) {
        if (t.find(needle) != std::string::npos) {
            found.push_back(t);
        }
    }
    return found;
}

// ============================================================================================
// Platform: time, files, traces
// ============================================================================================

TimeT SimDesktop::Now() {
    calls.push_back("Now");
    return epoch + clockMs / 1000;
}

std::optional<std::u16string> SimDesktop::FormatLocalTime(TimeT time, const char* pattern) {
    calls.push_back("FormatLocalTime");
    TimeT local = 0;
    if (__builtin_add_overflow(time, static_cast<TimeT>(localOffsetSeconds), &local)) {
        return std::nullopt;
    }
    const std::time_t t = static_cast<std::time_t>(local);
    if (static_cast<TimeT>(t) != local) {
        return std::nullopt;
    }
    std::tm parts{};
#ifdef _WIN32
    if (gmtime_s(&parts, &t) != 0) {
        return std::nullopt;
    }
#else
    if (!gmtime_r(&t, &parts)) {
        return std::nullopt;
    }
#endif
    char buffer[256];
    const size_t length = std::strftime(buffer, sizeof buffer, pattern, &parts);
    return FromUtf8(std::string_view(buffer, length));
}

std::optional<std::string> SimDesktop::ReadFile(const std::string& name) {
    calls.push_back("ReadFile");
    auto it = files.find(name);
    if (it == files.end() || unreadableFiles.contains(name)) {
        return std::nullopt;
    }
    return it->second;
}

bool SimDesktop::FileExists(const std::string& name) {
    calls.push_back("FileExists");
    return files.contains(name);
}

bool SimDesktop::ReplaceFile(const std::string& name, const std::string& bytes) {
    calls.push_back("ReplaceFile");
    if (failFileOpen || (diskSpace && *diskSpace < bytes.size())) {
        return false;  // the old file stays whole
    }
    files[name] = bytes;
    return true;
}

void SimDesktop::Trace(const char*, int, const std::string& text) {
    calls.push_back("Trace");
    traces.push_back(text);
}

}  // namespace kestrio::sim
