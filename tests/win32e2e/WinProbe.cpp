// A Windows program the end-to-end tests run under Wine to read what X cannot show: the
// text of a window's control and of a message box. Writes UTF-8 to its standard output.
//
//   winprobe text <caption> <control id | class name>   the control's text
//   winprobe take-message <caption>                      a message box's text, then its OK
//   winprobe clipboard                                   the text on the Windows clipboard
//   winprobe clipboard-units                             the same as UTF-16 units in hex
//   winprobe set-clipboard-units <hex>                   puts UTF-16 units given in hex
//                                                        (four digits each) on the clipboard
//   winprobe text-units <caption> <control id>           a control's text as units in hex
//   winprobe run <command line>                          runs it as Active Setup runs a
//                                                        StubPath: variables expanded
//
// Exit status 0 when the window was found, 1 when not, 2 on a wrong command line.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::wstring Widen(const char* text) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) {
        ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    }
    return wide;
}

void PrintUtf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(),
                          size, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// Units as hex, four digits each: unpaired surrogates, which UTF-8 cannot show, shown as they are.
void PrintUnits(const wchar_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        std::printf("%04X", static_cast<unsigned>(text[i]));
    }
}

std::wstring TextOf(HWND window) {
    // WM_GETTEXT works across processes, where GetWindowText does not for controls.
    const LRESULT length = ::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied =
        ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(copied));
    return text;
}

struct Search {
    std::wstring caption;
    HWND found = nullptr;
    bool messageBox = false;  // a message box: a dialog with the static text 0xFFFF, no edit 1000
};

BOOL CALLBACK Visit(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<Search*>(parameter);
    if (!::IsWindowVisible(window) || TextOf(window) != search.caption) {
        return TRUE;
    }
    if (search.messageBox && (!::GetDlgItem(window, 0xFFFF) || ::GetDlgItem(window, 1000))) {
        return TRUE;
    }
    search.found = window;
    return FALSE;
}

HWND FindTopLevel(const std::wstring& caption, bool messageBox) {
    Search search{caption, nullptr, messageBox};
    ::EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

int main(int argc, char** argv) {
    // The texts as they are: a text-mode stdout would write each LF as CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "text" && argc == 4) {
        const HWND window = FindTopLevel(Widen(argv[2]), false);
        if (!window) {
            return 1;
        }
        char* end = nullptr;
        const long id = std::strtol(argv[3], &end, 0);
        const HWND control =
            *end == '\0' ? ::GetDlgItem(window, static_cast<int>(id))
                         : ::FindWindowExW(window, nullptr, Widen(argv[3]).c_str(), nullptr);
        if (!control) {
            return 1;
        }
        PrintUtf8(TextOf(control));
        return 0;
    }
    if (command == "take-message" && argc == 3) {
        const HWND box = FindTopLevel(Widen(argv[2]), true);
        if (!box) {
            return 1;
        }
        PrintUtf8(TextOf(::GetDlgItem(box, 0xFFFF)));
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    if (command == "text-units" && argc == 4) {
        const HWND window = FindTopLevel(Widen(argv[2]), false);
        const HWND control = window ? ::GetDlgItem(window, std::atoi(argv[3])) : nullptr;
        if (!control) {
            return 1;
        }
        const std::wstring text = TextOf(control);
        PrintUnits(text.data(), text.size());
        return 0;
    }
    if (command == "clipboard-units" && argc == 2) {
        if (!::OpenClipboard(nullptr)) {
            return 1;
        }
        const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
        const auto* text = data ? static_cast<const wchar_t*>(::GlobalLock(data)) : nullptr;
        if (text) {
            PrintUnits(text, wcsnlen(text, ::GlobalSize(data) / sizeof(wchar_t)));
            ::GlobalUnlock(data);
        }
        ::CloseClipboard();
        return text ? 0 : 1;
    }
    if (command == "set-clipboard-units" && argc == 3) {
        const std::string hex = argv[2];
        std::wstring units;
        for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
            units += static_cast<wchar_t>(std::strtoul(hex.substr(i, 4).c_str(), nullptr, 16));
        }
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, (units.size() + 1) * sizeof(wchar_t));
        auto* target = block ? static_cast<wchar_t*>(::GlobalLock(block)) : nullptr;
        if (!target) {
            return 1;
        }
        std::copy(units.begin(), units.end(), target);
        target[units.size()] = L'\0';
        ::GlobalUnlock(block);
        if (!::OpenClipboard(nullptr)) {
            ::GlobalFree(block);
            return 1;
        }
        ::EmptyClipboard();
        const bool set = ::SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        ::CloseClipboard();
        return set ? 0 : 1;
    }
    if (command == "clipboard" && argc == 2) {
        // Fails while another program has the clipboard open (Wine, taking an X text in).
        if (!::OpenClipboard(nullptr)) {
            return 1;
        }
        const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
        const auto* text = data ? static_cast<const wchar_t*>(::GlobalLock(data)) : nullptr;
        if (text) {
            PrintUtf8(text);
            ::GlobalUnlock(data);
        }
        ::CloseClipboard();
        return text ? 0 : 1;
    }
    if (command == "run" && argc == 3) {
        const std::wstring line = Widen(argv[2]);
        std::wstring expanded(32768, L'\0');
        const DWORD length = ::ExpandEnvironmentStringsW(line.c_str(), expanded.data(), 32768);
        if (length == 0 || length > 32768) {
            return 1;
        }
        expanded.resize(length - 1);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(nullptr, expanded.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &process)) {
            return 1;
        }
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 1;
        ::GetExitCodeProcess(process.hProcess, &status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return static_cast<int>(status);
    }
    std::fputs(
        "usage: winprobe text <caption> <control id | class> | take-message <caption> | "
        "clipboard | clipboard-units | set-clipboard-units <hex> | text-units <caption> <id> | "
        "run <command line>\n",
        stderr);
    return 2;
}
