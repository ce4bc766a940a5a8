// The backend's own connection to the X server: for the selection, key grabs, the root
// window's properties and the key and pointer state. Qt keeps its own connection for its
// windows; both name the same server-side windows, so ids pass freely between them.
//
// Events are read into a queue and handed out one by one, so that a wait for one answer
// (a selection transfer) never drops the events that arrive meanwhile.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestrio::x11 {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using EventPtr = std::unique_ptr<xcb_generic_event_t, FreeDeleter>;
template <typename T>
using ReplyPtr = std::unique_ptr<T, FreeDeleter>;

using Clock = std::chrono::steady_clock;

struct Atoms {
    xcb_atom_t clipboard = 0;
    xcb_atom_t targets = 0;
    xcb_atom_t timestamp = 0;
    xcb_atom_t multiple = 0;
    xcb_atom_t incr = 0;
    xcb_atom_t utf8String = 0;
    xcb_atom_t text = 0;
    xcb_atom_t textPlainUtf8 = 0;
    xcb_atom_t textPlain = 0;
    xcb_atom_t compoundText = 0;
    xcb_atom_t uriList = 0;
    xcb_atom_t gnomeCopiedFiles = 0;
    xcb_atom_t netActiveWindow = 0;
    xcb_atom_t netWmWindowOpacity = 0;
    xcb_atom_t netWmState = 0;
    xcb_atom_t netWmStateAbove = 0;
    xcb_atom_t netWmStateSkipTaskbar = 0;
    xcb_atom_t netWmStateSkipPager = 0;
    xcb_atom_t netSupportingWmCheck = 0;
    xcb_atom_t netWmName = 0;
    xcb_atom_t kestrioText = 0;
    xcb_atom_t selectionProperty[4] = {};
};

class XConnection {
public:
    // Connects to the display named by DISPLAY (or `display`); null when that fails.
    static std::unique_ptr<XConnection> Open(const char* display = nullptr);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* const conn;
    xcb_screen_t* const screen;
    const xcb_window_t root;
    // An unmapped window of our own: the selection's owner and the transfers' requestor.
    xcb_window_t window = 0;
    Atoms atoms;
    // First event number of the XFixes extension; 0 when the server lacks it.
    uint8_t xfixesFirstEvent = 0;
    bool hasShape = false;
    // The latest server time an event carried; 0 before any.
    xcb_timestamp_t lastTime = 0;

    int Fd() const { return xcb_get_file_descriptor(conn); }
    bool Broken() const { return xcb_connection_has_error(conn) != 0; }
    void Flush() { xcb_flush(conn); }
    // Sends the window manager a request about `window` (a client message of `type` to the
    // root window, as the window manager standards ask), and flushes it.
    void AskWindowManager(xcb_window_t window, xcb_atom_t type,
                          const std::array<uint32_t, 5>& data);

    // Moves whatever the server has sent into the queue, without blocking.
    void ReadPending();
    // True when an event waits in the queue or in xcb's own buffer.
    bool HasQueuedEvents();
    // The oldest queued event, or null.
    EventPtr TakeEvent();
    // Waits for the first event that `match` accepts, up to `deadline`; the others stay
    // queued in their order. Null on time-out or a broken connection.
    EventPtr WaitForEvent(const std::function<bool(const xcb_generic_event_t&)>& match,
                          Clock::time_point deadline);
    // Drops the queued events that `match` accepts.
    void DropQueued(const std::function<bool(const xcb_generic_event_t&)>& match);

    xcb_atom_t Intern(const std::string& name);
    std::string AtomName(xcb_atom_t atom);
    // Asks for the names of the atoms not met before in one batch (one round trip).
    void PrefetchAtomNames(const std::vector<xcb_atom_t>& atoms);

private:
    XConnection(xcb_connection_t* conn, xcb_screen_t* screen);
    void Queue(xcb_generic_event_t* event);

    std::deque<EventPtr> queue;
    std::map<std::string, xcb_atom_t> internedByName;
    std::map<xcb_atom_t, std::string> namesByAtom;
};

// The server time an event carries, or 0 for events without one.
xcb_timestamp_t EventTime(const xcb_generic_event_t& event, uint8_t xfixesFirstEvent);

}  // namespace kestrio::x11
