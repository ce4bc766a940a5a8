// Another program on the X display, for the conformance tests and as the end-to-end
// tests' clipboard owner: it owns the clipboard with the targets a test gives it
// (answering at once, slowly and in pieces, never, or stalling halfway), pastes what the
// clipboard holds, holds another selection, shows a window, takes a keystroke and types
// keys. Destroying it closes its connection, as a program that exits.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <atomic>
#include <chrono>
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

    enum class Answer { Normally, Slowly, Never, StallHalfway };
    // Takes the CLIPBOARD selection offering these targets and their data. Slowly: each
    // answer waits `delay`, and data above `piece` bytes goes in pieces of that size, each
    // after `delay` too.
    void Own(std::vector<std::pair<std::string, std::string>> targets,
             Answer answer = Answer::Normally);
    std::chrono::milliseconds delay{150};
    size_t piece = 64 * 1024;
    // Slowly: the data is sent over and over up to this many bytes (0: once), and the
    // transfer announces one piece as its size (a lower bound, as the protocol allows), so
    // that a reader learns the size only by reading.
    size_t repeatTo = 0;
    // The bytes sent in pieces so far.
    size_t PieceBytesSent();
    // The targets other programs asked this one for, in order.
    std::vector<std::string> Asked();
    // Whether this program still owns the CLIPBOARD selection.
    bool Owns();
    // Takes another selection (CLIPBOARD_MANAGER, say), answering nothing.
    void OwnSelection(const std::string& name);
    xcb_window_t Window() const { return window; }
    // Called on the client's own thread each time an answer has gone out whole (its last
    // piece, for one sent in pieces).
    std::function<void()> sentWhole;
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
    void AnswerNow(const xcb_selection_request_event_t& request);
    void SendPieces();

    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        std::string data;
        size_t total = 0;  // what the transfer sends: data.size(), or repeatTo
        size_t offset = 0;
        std::chrono::steady_clock::time_point due;
    };
    struct Delayed {
        xcb_selection_request_event_t request;
        std::chrono::steady_clock::time_point due;
    };

    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
    xcb_key_symbols_t* symbols = nullptr;
    std::mutex atomMutex;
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
    std::vector<std::string> asked;
    std::vector<Delayed> delayed;
    std::vector<Transfer> transfers;
    size_t pieceBytesSent = 0;
    bool owns = false;
};

}  // namespace kestrio::conformance
