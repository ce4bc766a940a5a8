// Another program on the X display, for the conformance tests: it owns the clipboard
// with the targets a test gives it (answering, never answering, or stalling halfway),
// pastes what the clipboard holds, shows a window, takes a keystroke and types keys.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrio::conformance {

class ForeignX11 {
public:
    ForeignX11();
    ~ForeignX11();
    bool Connected() const { return conn != nullptr; }

    enum class Answer { Normally, Never, StallHalfway };
    // Takes the CLIPBOARD selection offering these targets and their data.
    void Own(std::vector<std::pair<std::string, std::string>> targets,
             Answer answer = Answer::Normally);
    // What a paste of `target` gets; `pump` runs on the caller's thread while waiting.
    std::optional<std::string> Paste(const std::function<void()>& pump,
                                     const std::string& target = "UTF8_STRING");

    // A mapped top-level window of this program.
    xcb_window_t NewWindow();
    // The user brings the window forward (as a pager would ask the window manager).
    void Activate(xcb_window_t window);
    // Grabs a keystroke (X modifier bits) on the root window.
    bool GrabKey(uint16_t modifiers, uint32_t keysym);
    // Presses and releases a key with modifier keys held, through XTEST.
    void Type(const std::vector<uint32_t>& modifierKeysyms, uint32_t keysym);

private:
    xcb_atom_t Atom(const std::string& name);
    void Loop();
    void Serve(const xcb_selection_request_event_t& request);

    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
    xcb_key_symbols_t* symbols = nullptr;
    std::map<std::string, xcb_atom_t> atoms;
    std::thread thread;
    std::atomic<bool> stop{false};

    std::mutex mutex;
    std::condition_variable pasted;
    std::vector<std::pair<xcb_atom_t, std::string>> offered;
    Answer answer = Answer::Normally;
    xcb_atom_t pasteTarget = 0;
    bool pasteDone = false;
    std::optional<std::string> pasteResult;
};

}  // namespace kestrio::conformance
