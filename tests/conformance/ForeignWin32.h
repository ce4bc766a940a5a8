// Another program on the Windows desktop, for the conformance tests: a thread with windows
// and a message loop of its own (threads have their own input and clipboard state, as
// processes do). It copies and pastes, holds the clipboard open, joins the viewer chain
// and passes its messages on, owns a window the user can bring forward, takes a keystroke,
// and types keys through the system's input.
#pragma once

#include "WinApi.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrio::conformance {

class ForeignWin32 {
public:
    ForeignWin32();
    ~ForeignWin32();
    ForeignWin32(const ForeignWin32&) = delete;
    ForeignWin32& operator=(const ForeignWin32&) = delete;

    void CopyText(const std::u16string& text);
    void CopyFiles(const std::vector<std::u16string>& paths);
    // Copies bytes under a registered format; returns its number.
    uint32_t CopyRegistered(const wchar_t* name, const std::string& bytes);
    // Opens the clipboard and keeps it open until the next copy.
    void HoldClipboard();
    // What a paste of CF_UNICODETEXT gets.
    std::optional<std::u16string> Paste();

    // A visible top-level window of this program.
    HWND NewWindow();
    // The user brings the window forward.
    void Activate(HWND window);
    bool TakeHotKey(uint32_t modifiers, uint32_t vk);
    // Presses and releases a key with modifier keys held, as the keyboard would.
    static void Type(uint32_t modifiers, uint32_t vk);

    // A clipboard viewer of this program joins the chain; it passes every message on.
    HWND AddViewer();
    int DrawClipboardsOf(HWND viewer);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Loop();
    // Runs `work` on this program's thread and waits for it.
    void Run(const std::function<void()>& work);
    bool SetData(UINT format, const void* data, size_t bytes);

    std::thread thread;
    HWND control = nullptr;  // receives the work to run
    std::vector<HWND> windows;
    HWND viewer = nullptr;
    HWND viewerNext = nullptr;
    int viewerDraws = 0;
    bool holding = false;
    int hotKeys = 0;
};

}  // namespace kestrio::conformance
