// Construction, messages, focus, input, hot keys, text, time, files and traces.
// Windows and controls are in Win32Windows.cpp; the clipboard, tray, menus and message
// boxes in Win32Shell.cpp; timers and their holds in Win32Timers.cpp.
#include "Win32Desktop.h"

#include <cstring>
#include <ctime>

#include "Win32Files.h"
#include "shell/Text.h"

namespace kestrio::win32 {

namespace {

HWND H(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

// Another program's window that does not answer within this time is not waited for: the
// program must never freeze on a hung neighbour in the clipboard viewer chain.
constexpr UINT kForeignSendTimeoutMs = 2000;

}  // namespace

Win32Desktop::Win32Desktop(HINSTANCE instance)
    : instance(instance), taskbarCreated(::RegisterWindowMessageW(L"TaskbarCreated")) {}

Win32Desktop::~Win32Desktop() {
    // Windows still open (a test's window) go first, while their objects are bound.
    std::vector<HWND> open;
    for (const auto& [hwnd, rec] : windows) {
        open.push_back(hwnd);
    }
    for (HWND hwnd : open) {
        if (::IsWindow(hwnd)) {
            ::DestroyWindow(hwnd);
        }
    }
    StopWatchingForHolds();
    for (const auto& [id, icon] : icons) {
        ::DestroyIcon(icon);
    }
    for (const auto& [color, brush] : brushes) {
        ::DeleteObject(brush);
    }
}

// ---- Messages ----------------------------------------------------------------------------------

intptr_t Win32Desktop::SendMessage(WindowHandle to, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
    HWND hwnd = H(to);
    DWORD process = 0;
    if (::GetWindowThreadProcessId(hwnd, &process) == 0 || process == ::GetCurrentProcessId()) {
        return ::SendMessageW(hwnd, message, wParam, lParam);
    }
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                               kForeignSendTimeoutMs, &result)) {
        return 0;
    }
    return static_cast<intptr_t>(result);
}

bool Win32Desktop::PostMessage(WindowHandle to, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
    return ::PostMessageW(H(to), message, wParam, lParam) != 0;
}

intptr_t Win32Desktop::DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam) {
    HWND hwnd = H(window);
    if (ControlRec* control = FindControlRec(hwnd)) {
        return ::CallWindowProcW(control->original, hwnd, message, wParam, lParam);
    }
    if (WindowRec* rec = FindWindowRec(hwnd)) {
        // The dialog manager calls the dialog procedure first; that call is let through,
        // so the default handling runs now and its result comes back to the caller.
        const bool outerPending = rec->defaultPending;
        const UINT outerMessage = rec->defaultMessage;
        rec->defaultPending = true;
        rec->defaultMessage = message;
        const LRESULT result = ::DefDlgProcW(hwnd, message, wParam, lParam);
        if (WindowRec* live = FindWindowRec(hwnd)) {
            live->defaultPending = outerPending;
            live->defaultMessage = outerMessage;
        }
        return result;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- Focus, input, screen
// ------------------------------------------------------------------------

WindowHandle Win32Desktop::GetForegroundWindow() {
    return reinterpret_cast<WindowHandle>(::GetForegroundWindow());
}

WindowHandle Win32Desktop::GetActiveWindow() {
    return reinterpret_cast<WindowHandle>(::GetActiveWindow());
}

WindowHandle Win32Desktop::GetFocus() {
    return reinterpret_cast<WindowHandle>(::GetFocus());
}

bool Win32Desktop::SetForegroundWindow(WindowHandle window) {
    return ::SetForegroundWindow(H(window)) != 0;
}

int16_t Win32Desktop::GetAsyncKeyState(uint32_t virtualKey) {
    return static_cast<int16_t>(::GetAsyncKeyState(static_cast<int>(virtualKey)));
}

Point Win32Desktop::GetCursorPos() {
    POINT point{};
    ::GetCursorPos(&point);
    return {static_cast<int32_t>(point.x), static_cast<int32_t>(point.y)};
}

int Win32Desktop::GetSystemMetrics(int index) {
    return ::GetSystemMetrics(index);
}

void Win32Desktop::SetCapture(WindowHandle window) {
    ::SetCapture(H(window));
}

void Win32Desktop::ReleaseCapture() {
    ::ReleaseCapture();
}

void Win32Desktop::SetCursor(Cursor cursor) {
    ::SetCursor(::LoadCursorW(nullptr, cursor == Cursor::SizeAll ? IDC_SIZEALL : IDC_ARROW));
}

// ---- Hot keys ----------------------------------------------------------------------------------

bool Win32Desktop::RegisterHotKey(WindowHandle window, int id, uint32_t modifiers,
                                  uint32_t virtualKey) {
    return ::RegisterHotKey(H(window), id, modifiers, virtualKey) != 0;
}

bool Win32Desktop::UnregisterHotKey(WindowHandle window, int id) {
    return ::UnregisterHotKey(H(window), id) != 0;
}

// ---- Text, time, files, traces -----------------------------------------------------------------

// The program's own lossless UTF-8 (shell/Text.h) rather than the system's converters, which
// turn what is not UTF-8 and unpaired surrogates into U+FFFD: a data file's bytes, and a
// template's units, come back as they were.
std::string Win32Desktop::WideCharToMultiByte(const std::u16string& text) {
    return ToUtf8(text);
}

std::u16string Win32Desktop::MultiByteToWideChar(const std::string& bytes) {
    return FromUtf8KeepingSurrogates(bytes);
}

TimeT Win32Desktop::Now() {
    return static_cast<TimeT>(std::time(nullptr));
}

std::optional<std::u16string> Win32Desktop::FormatLocalTime(TimeT time, const char* pattern) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    if (static_cast<TimeT>(t) != time || localtime_s(&local, &t) != 0) {
        return std::nullopt;
    }
    return FormatTime(local, pattern);
}

std::optional<std::string> Win32Desktop::ReadFile(const std::string& name) {
    std::optional<std::string> bytes = ReadWholeFile(PathOf(name));
    if (bytes) {
        // A file written in the ANSI code page reads as the same text in UTF-8.
        *bytes = TextAsUtf8(*bytes);
    }
    return bytes;
}

bool Win32Desktop::ReplaceFile(const std::string& name, const std::string& bytes) {
    return ReplaceFileAtomically(PathOf(name), bytes);
}

bool Win32Desktop::FileExists(const std::string& name) {
    return PathExists(PathOf(name));
}

void Win32Desktop::Trace(const char* file, int line, const std::string& text) {
#ifndef NDEBUG
    const char* slash = std::strrchr(file, '/');
    const char* backslash = std::strrchr(file, '\\');
    const char* base = slash > backslash ? slash : backslash;
    std::string out = std::string(base ? base + 1 : file) + "(" + std::to_string(line) + "): ";
    out += text;
    if (out.empty() || out.back() != '\n') {
        out += '\n';
    }
    ::OutputDebugStringW(WideOfUtf8(out).c_str());
#else
    (void)file;
    (void)line;
    (void)text;
#endif
}

}  // namespace kestrio::win32
