// The clipboard and its viewer chain, the tray icon, popup menus and message boxes.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "Win32Desktop.h"

namespace kestrio::win32 {

namespace {

HWND H(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

// The program's clipboard text is the system's 16-bit text.
UINT NativeFormat(uint32_t format) {
    return format == Cf::Text ? CF_UNICODETEXT : format;
}

template <size_t N>
void CopyField(wchar_t (&field)[N], std::u16string_view text) {
    const size_t count = std::min(text.size(), N - 1);
    for (size_t i = 0; i < count; ++i) {
        field[i] = static_cast<wchar_t>(text[i]);
    }
    field[count] = L'\0';
}

}  // namespace

std::string ClipboardFormatName(uint32_t format) {
    static constexpr const char* kStandard[] = {
        nullptr,   "CF_TEXT",        "CF_BITMAP",      "CF_METAFILEPICT", "CF_SYLK",    "CF_DIF",
        "CF_TIFF", "CF_OEMTEXT",     "CF_DIB",         "CF_PALETTE",      "CF_PENDATA", "CF_RIFF",
        "CF_WAVE", "CF_UNICODETEXT", "CF_ENHMETAFILE", "CF_HDROP",        "CF_LOCALE",  "CF_DIBV5",
    };
    if (format < std::size(kStandard) && kStandard[format]) {
        return kStandard[format];
    }
    wchar_t name[256];
    const int length = ::GetClipboardFormatNameW(format, name, static_cast<int>(std::size(name)));
    if (length > 0) {
        return Utf8OfWide(name, static_cast<size_t>(length));
    }
    return std::to_string(format);
}

// ---- Clipboard ---------------------------------------------------------------------------------

bool Win32Desktop::OpenClipboard(WindowHandle owner) {
    if (::OpenClipboard(H(owner))) {
        return true;
    }
    // Programs hold the clipboard open for a few milliseconds at a time (Wine does for
    // every read from X). A write is what the user just asked for, and its failure is a
    // message box, so it waits a little for such a holder; a read has its own retry on the
    // next tick.
    if (owner != kNoWindow) {
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        ::Sleep(10);
        if (::OpenClipboard(nullptr)) {
            return true;
        }
    }
    return false;
}

bool Win32Desktop::CloseClipboard() {
    return ::CloseClipboard() != 0;
}

bool Win32Desktop::EmptyClipboard() {
    return ::EmptyClipboard() != 0;
}

bool Win32Desktop::IsClipboardFormatAvailable(uint32_t format) {
    return ::IsClipboardFormatAvailable(NativeFormat(format)) != 0;
}

ClipboardHandle Win32Desktop::GetClipboardData(uint32_t format) {
    return reinterpret_cast<ClipboardHandle>(::GetClipboardData(NativeFormat(format)));
}

size_t Win32Desktop::GlobalSize(ClipboardHandle handle) {
    return ::GlobalSize(reinterpret_cast<HGLOBAL>(handle));
}

std::optional<SharedText> Win32Desktop::GlobalLock(ClipboardHandle handle) {
    HGLOBAL block = reinterpret_cast<HGLOBAL>(handle);
    const auto* text = static_cast<const char16_t*>(::GlobalLock(block));
    if (!text) {
        return std::nullopt;
    }
    // The block's size bounds the text: another program's block need not end in a zero.
    // The block is the clipboard's, gone once it changes: the program takes one copy of
    // its own, as it is, which the history and the window then share.
    const std::u16string_view whole(text, ::GlobalSize(block) / sizeof(char16_t));
    return SharedText(std::u16string(whole.substr(0, whole.find(u'\0'))));
}

void Win32Desktop::GlobalUnlock(ClipboardHandle handle) {
    ::GlobalUnlock(reinterpret_cast<HGLOBAL>(handle));
}

uint32_t Win32Desktop::DragQueryFileCount(ClipboardHandle drop) {
    return ::DragQueryFileW(reinterpret_cast<HDROP>(drop), 0xFFFFFFFF, nullptr, 0);
}

std::u16string Win32Desktop::DragQueryFile(ClipboardHandle drop, uint32_t index,
                                           uint32_t capacity) {
    if (capacity == 0) {
        return {};
    }
    std::wstring buffer(capacity, L'\0');
    const UINT copied =
        ::DragQueryFileW(reinterpret_cast<HDROP>(drop), index, buffer.data(), capacity);
    return FromWide(buffer.data(), std::min<size_t>(copied, capacity - 1));
}

uint32_t Win32Desktop::EnumClipboardFormats(uint32_t format) {
    const uint32_t next = ::EnumClipboardFormats(format);
#ifndef NDEBUG
    if (next != 0) {
        // The trace names the formats the program only counts.
        Trace(__FILE__, __LINE__,
              "format " + std::to_string(next) + " is " + ClipboardFormatName(next));
    }
#endif
    return next;
}

bool Win32Desktop::SetClipboardData(uint32_t format, SharedText text) {
    if (format != Cf::Text) {
        return false;
    }
    if (text.encoding() != SharedText::Encoding::Utf16) {
        text = SharedText(text.ToU16());
    }
    // The clipboard takes a block of its own: the text's one copy on its way out, with the
    // terminating zero CF_UNICODETEXT has.
    const std::u16string_view units = text.Utf16Units();
    HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE, (units.size() + 1) * sizeof(char16_t));
    if (void* target = data ? ::GlobalLock(data) : nullptr) {
        std::memcpy(target, units.data(), units.size() * sizeof(char16_t));
        static_cast<char16_t*>(target)[units.size()] = u'\0';
        ::GlobalUnlock(data);
    } else if (data) {
        ::GlobalFree(data);
        data = nullptr;
    }
    if (!data) {
        return false;
    }
    if (!::SetClipboardData(NativeFormat(format), data)) {
        ::GlobalFree(data);
        return false;
    }
    return true;
}

WindowHandle Win32Desktop::SetClipboardViewer(WindowHandle window) {
    return reinterpret_cast<WindowHandle>(::SetClipboardViewer(H(window)));
}

bool Win32Desktop::ChangeClipboardChain(WindowHandle window, WindowHandle next) {
    return ::ChangeClipboardChain(H(window), H(next)) != 0;
}

// ---- Tray, menus, message boxes ----------------------------------------------------------------

bool Win32Desktop::Shell_NotifyIcon(uint32_t operation, const NotifyIconData& data) {
    NOTIFYICONDATAW native{};
    native.cbSize = sizeof native;
    native.hWnd = H(data.hWnd);
    native.uID = data.uID;
    native.uFlags = data.uFlags;
    native.uCallbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) {
        native.hIcon = Icon(data.hIcon, false);
    }
    CopyField(native.szTip, data.szTip);
    CopyField(native.szInfo, data.szInfo);
    native.uTimeout = data.uTimeout;
    CopyField(native.szInfoTitle, data.szInfoTitle);
    native.dwInfoFlags = data.dwInfoFlags;
    const bool done = ::Shell_NotifyIconW(operation, &native) != 0;

    // What the icon is, kept for a shell that starts again, also when the shell was not
    // there to take it the first time (a program started before the task bar).
    switch (operation) {
        case Nim::Add:
            trayIcon = data;
            trayIcon->uFlags &= ~static_cast<uint32_t>(Nif::Info);
            break;
        case Nim::Modify:
            if (trayIcon) {
                if (data.uFlags & Nif::Icon) {
                    trayIcon->hIcon = data.hIcon;
                }
                if (data.uFlags & Nif::Tip) {
                    trayIcon->szTip = data.szTip;
                }
            }
            break;
        case Nim::Delete:
            trayIcon.reset();
            break;
        default:
            break;
    }
    return done;
}

void Win32Desktop::AddTrayIconAgain() {
    if (trayIcon) {
        const NotifyIconData icon = *trayIcon;
        Shell_NotifyIcon(Nim::Add, icon);
    }
}

namespace {

HMENU BuildMenu(const Menu& menu) {
    HMENU handle = ::CreatePopupMenu();
    for (const MenuItem& item : menu.items) {
        const std::wstring text = ToWide(item.text);
        switch (item.kind) {
            case MenuItem::Kind::Separator:
                ::AppendMenuW(handle, MF_SEPARATOR, 0, nullptr);
                break;
            case MenuItem::Kind::String:
                ::AppendMenuW(handle, MF_STRING, item.command, text.c_str());
                break;
            case MenuItem::Kind::Popup:
                ::AppendMenuW(handle, MF_STRING | MF_POPUP,
                              reinterpret_cast<UINT_PTR>(BuildMenu(item.submenu)), text.c_str());
                break;
        }
    }
    return handle;
}

}  // namespace

bool Win32Desktop::TrackPopupMenu(const Menu& popup, uint32_t flags, Point screenPoint,
                                  WindowHandle owner) {
    if (sessionEnding) {
        return false;
    }
    HMENU menu = BuildMenu(popup);
    // The owner hears WM_MENUSELECT from the menu itself, and the chosen command is posted
    // to it as WM_COMMAND.
    const bool done =
        ::TrackPopupMenu(menu, flags, screenPoint.x, screenPoint.y, 0, H(owner), nullptr) != 0;
    // Lets the menu close properly the next time the owner is not in front.
    ::PostMessageW(H(owner), WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    return done;
}

int Win32Desktop::MessageBox(WindowHandle owner, const std::u16string& text,
                             const std::u16string& caption, uint32_t type) {
    if (sessionEnding) {
        return Id::Ok;  // nobody is there to read it
    }
    return ::MessageBoxW(H(owner), ToWide(text).c_str(), ToWide(caption).c_str(), type);
}

}  // namespace kestrio::win32
