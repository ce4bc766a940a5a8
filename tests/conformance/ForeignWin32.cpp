/*
 * Puts a second clipboard and input user on the desktop inside the test process: a thread that
 * owns windows and pumps its own messages. The clipboard, window and hot key methods wrap their
 * work in a closure, which `Run` sends to the `control` window and `WindowProc` executes on that
 * thread. After start-up, the state they share is therefore touched on one thread only and needs
 * no lock. The constructor returns once `control` exists, and the destructor undoes everything on
 * the owning thread before joining it.
 */
#include "ForeignWin32.h"

#include <shlobj.h>

#include <cstring>
#include <future>

namespace kestrio::conformance {

namespace {

constexpr wchar_t kClassName[] = L"KestrioConformanceForeign";
// From the WM_APP range, which Windows leaves to applications, so no system message is mistaken
// for work.
constexpr UINT kRun = WM_APP + 1;

// Carries the caller's function through an LPARAM by pointer. The function is not copied; it stays
// alive because the sender blocks until the work has run.
struct Work {
    const std::function<void()>* work;
};

}  // namespace

ForeignWin32::ForeignWin32() {
    std::promise<void> ready;
    thread = std::thread([this, &ready] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
        ::RegisterClassW(&windowClass);
        control = ::CreateWindowExW(0, kClassName, L"foreign", WS_POPUP, 0, 0, 10, 10, nullptr,
                                    nullptr, ::GetModuleHandleW(nullptr), this);
        // Has to come after the window is created, since `Run` sends to `control`, and before
        // `Loop`, which returns only at shutdown.
        ready.set_value();
        Loop();
    });
    ready.get_future().wait();
}

ForeignWin32::~ForeignWin32() {
    // Windows lets only the creating thread destroy a window, so the teardown is sent there. The
    // viewer leaves the chain while its window still exists; WM_QUIT then ends `Loop`, which lets
    // the join return.
    Run([this] {
        if (holding) {
            ::CloseClipboard();
        }
        if (viewer) {
            ::ChangeClipboardChain(viewer, viewerNext);
        }
        for (HWND window : windows) {
            ::DestroyWindow(window);
        }
        ::DestroyWindow(control);
        ::PostQuitMessage(0);
    });
    thread.join();
}

void ForeignWin32::Loop() {
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void ForeignWin32::Run(const std::function<void()>& work) {
    // A sent message: this thread waits, and still answers what the other thread sends it
    // meanwhile (a clipboard notification, a chain message).
    Work item{&work};
    ::SendMessageW(control, kRun, 0, reinterpret_cast<LPARAM>(&item));
}

LRESULT CALLBACK ForeignWin32::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<ForeignWin32*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // An overlapped window gets WM_GETMINMAXINFO before WM_NCCREATE, when no object is stored yet.
    if (!self) {
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    switch (message) {
        case kRun:
            (*reinterpret_cast<Work*>(lParam)->work)();
            return 0;
        case WM_DRAWCLIPBOARD:
            if (hwnd == self->viewer) {
                ++self->viewerDraws;
                if (self->viewerNext) {
                    ::SendMessageW(self->viewerNext, message, wParam, lParam);
                }
                return 0;
            }
            break;
        case WM_CHANGECBCHAIN:
            if (hwnd == self->viewer) {
                // With the chain viewer, B, C, the departure of B arrives as wParam B and lParam
                // C, so `viewerNext` becomes C. A departure further along is passed on instead.
                if (reinterpret_cast<HWND>(wParam) == self->viewerNext) {
                    self->viewerNext = reinterpret_cast<HWND>(lParam);
                } else if (self->viewerNext) {
                    ::SendMessageW(self->viewerNext, message, wParam, lParam);
                }
                return 0;
            }
            break;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool ForeignWin32::SetData(UINT format, const void* data, size_t bytes) {
    // Called on this program's thread.
    if (!holding && !::OpenClipboard(control)) {
        return false;
    }
    // The close below ends a hold as well, so the next copy must open the clipboard again.
    holding = false;
    ::EmptyClipboard();
    // SetClipboardData requires moveable memory, and on success the system owns the block, so it
    // is not freed here.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(::GlobalLock(block), data, bytes);
    ::GlobalUnlock(block);
    const bool set = ::SetClipboardData(format, block) != nullptr;
    ::CloseClipboard();
    return set;
}

void ForeignWin32::CopyText(const std::u16string& text) {
    // The terminating null is copied too: "ab" takes (2 + 1) * 2 = 6 bytes.
    Run([&] { SetData(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(char16_t)); });
}

void ForeignWin32::CopyFiles(const std::vector<std::u16string>& paths) {
    std::u16string list;
    for (const std::u16string& path : paths) {
        list += path;
        list += u'\0';
    }
    // A second null ends the list: the paths "a" and "b" become a, null, b, null, null.
    list += u'\0';
    DROPFILES header{};
    // The offset from the start of the block to the names, which follow the header directly.
    header.pFiles = sizeof header;
    header.fWide = TRUE;
    std::string block(reinterpret_cast<const char*>(&header), sizeof header);
    block.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(char16_t));
    Run([&] { SetData(CF_HDROP, block.data(), block.size()); });
}

uint32_t ForeignWin32::CopyRegistered(const wchar_t* name, const std::string& bytes) {
    const UINT format = ::RegisterClipboardFormatW(name);
    Run([&] { SetData(format, bytes.data(), bytes.size()); });
    return format;
}

void ForeignWin32::HoldClipboard() {
    Run([this] { holding = ::OpenClipboard(control) != 0; });
}

std::optional<std::u16string> ForeignWin32::Paste() {
    // Stays empty if the clipboard cannot be opened or offers no text, which differs from an empty
    // string that was pasted.
    std::optional<std::u16string> text;
    Run([&] {
        if (!::OpenClipboard(control)) {
            return;
        }
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* units = static_cast<const char16_t*>(::GlobalLock(data))) {
                text = std::u16string(units);
                ::GlobalUnlock(data);
            }
        }
        ::CloseClipboard();
    });
    return text;
}

HWND ForeignWin32::NewWindow() {
    HWND window = nullptr;
    Run([&] {
        window = ::CreateWindowExW(0, kClassName, L"another program",
                                   WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 300, 200, nullptr,
                                   nullptr, ::GetModuleHandleW(nullptr), this);
        windows.push_back(window);
    });
    return window;
}

void ForeignWin32::Activate(HWND window) {
    Run([window] { ::SetForegroundWindow(window); });
}

bool ForeignWin32::TakeHotKey(uint32_t modifiers, uint32_t vk) {
    bool taken = false;
    // Each attempt takes a new id, starting at 1, so one window can hold several hot keys.
    Run([&] { taken = ::RegisterHotKey(control, ++hotKeys, modifiers, vk) != 0; });
    return taken;
}

void ForeignWin32::Type(uint32_t modifiers, uint32_t vk) {
    std::vector<WORD> held;
    if (modifiers & MOD_CONTROL) {
        held.push_back(VK_CONTROL);
    }
    if (modifiers & MOD_ALT) {
        held.push_back(VK_MENU);
    }
    if (modifiers & MOD_SHIFT) {
        held.push_back(VK_SHIFT);
    }
    // Modifiers are released in reverse order: Ctrl+Shift+V gives Ctrl, Shift and V down, then V,
    // Shift and Ctrl up. One SendInput call submits all six, so other input cannot come between
    // them.
    std::vector<INPUT> inputs;
    auto key = [&](WORD code, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (WORD code : held) {
        key(code, false);
    }
    key(static_cast<WORD>(vk), false);
    key(static_cast<WORD>(vk), true);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        key(*it, true);
    }
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

HWND ForeignWin32::AddViewer() {
    Run([this] {
        viewer = ::CreateWindowExW(0, kClassName, L"viewer", WS_POPUP, 0, 0, 10, 10, nullptr,
                                   nullptr, ::GetModuleHandleW(nullptr), this);
        windows.push_back(viewer);
        // `viewer` is already set here, so a WM_DRAWCLIPBOARD that arrives during the join is
        // counted.
        viewerNext = ::SetClipboardViewer(viewer);
    });
    return viewer;
}

int ForeignWin32::DrawClipboardsOf(HWND window) {
    int count = 0;
    Run([&] { count = window == viewer ? viewerDraws : 0; });
    return count;
}

}  // namespace kestrio::conformance
