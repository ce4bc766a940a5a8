/*
 * Holds the program's own connection to the X server, with its atoms, an event queue and a small
 * helper window. Open() connects and finds the screen; the constructor then interns the atoms,
 * looks for the XFixes and Shape extensions and creates the window. Events read here pass through
 * Queue(), which notes their server time in lastTime, and leave through TakeEvent(),
 * WaitForEvent() or DropQueued(). Events that a wait does not want stay queued in their order.
 * Atoms are cached in both directions, so a repeated lookup needs no round trip.
 */
#include "XConnection.h"

#include <poll.h>
#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kestrio::x11 {

std::unique_ptr<XConnection> XConnection::Open(const char* display) {
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(display, &screenNumber);
    // xcb_connect never returns null: a failure yields a connection in error state, which must
    // still be given to xcb_disconnect.
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // The display name selects the screen: ":0.1" gives 1, one step from the first. If rem reaches
    // 0, the server has no such screen.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        xcb_disconnect(conn);
        return nullptr;
    }
    return std::unique_ptr<XConnection>(new XConnection(conn, it.data));
}

XConnection::XConnection(xcb_connection_t* conn, xcb_screen_t* screen)
    : conn(conn), screen(screen), root(screen->root) {
    // Every atom in one batch of requests, so start-up costs one round trip for them.
    struct Name {
        xcb_atom_t* slot;
        const char* text;
    };
    std::vector<Name> names = {
        {&atoms.clipboard, "CLIPBOARD"},
        {&atoms.targets, "TARGETS"},
        {&atoms.timestamp, "TIMESTAMP"},
        {&atoms.multiple, "MULTIPLE"},
        {&atoms.incr, "INCR"},
        {&atoms.utf8String, "UTF8_STRING"},
        {&atoms.text, "TEXT"},
        {&atoms.textPlainUtf8, "text/plain;charset=utf-8"},
        {&atoms.textPlain, "text/plain"},
        {&atoms.compoundText, "COMPOUND_TEXT"},
        {&atoms.uriList, "text/uri-list"},
        {&atoms.gnomeCopiedFiles, "x-special/gnome-copied-files"},
        {&atoms.netActiveWindow, "_NET_ACTIVE_WINDOW"},
        {&atoms.netWmWindowOpacity, "_NET_WM_WINDOW_OPACITY"},
        {&atoms.netWmState, "_NET_WM_STATE"},
        {&atoms.netWmStateAbove, "_NET_WM_STATE_ABOVE"},
        {&atoms.netWmStateSkipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR"},
        {&atoms.netWmStateSkipPager, "_NET_WM_STATE_SKIP_PAGER"},
        {&atoms.netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
        {&atoms.netWmName, "_NET_WM_NAME"},
        {&atoms.kestrioText, "_KESTRIO_TEXT"},
        {&atoms.selectionProperty[0], "_KESTRIO_SELECTION_0"},
        {&atoms.selectionProperty[1], "_KESTRIO_SELECTION_1"},
        {&atoms.selectionProperty[2], "_KESTRIO_SELECTION_2"},
        {&atoms.selectionProperty[3], "_KESTRIO_SELECTION_3"},
    };
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const Name& name : names) {
        // Cookies keep the order of names, because the reply loop pairs them by index. The 0 lets
        // the server create atoms it does not know yet.
        cookies.push_back(
            xcb_intern_atom(conn, 0, static_cast<uint16_t>(strlen(name.text)), name.text));
    }
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(conn, &xcb_xfixes_id);
    xcb_xfixes_query_version_cookie_t xfixesVersion{};
    if (xfixes && xfixes->present) {
        // The protocol requires the version to be asked before any other request.
        xfixesVersion = xcb_xfixes_query_version(conn, 5, 0);
    }
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(conn, &xcb_shape_id);
    hasShape = shape && shape->present;

    for (size_t i = 0; i < names.size(); ++i) {
        ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn, cookies[i], nullptr));
        *names[i].slot = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        internedByName[names[i].text] = *names[i].slot;
        namesByAtom[*names[i].slot] = names[i].text;
    }
    if (xfixes && xfixes->present) {
        ReplyPtr<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(conn, xfixesVersion, nullptr));
        if (version) {
            // Set only when the version was answered; EventTime() takes 0 to mean that there are
            // no XFixes events.
            xfixesFirstEvent = xfixes->first_event;
        }
    }

    window = xcb_generate_id(conn);
    const uint32_t mask = XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    // Values must follow the order of the mask bits, lowest first. Override-redirect keeps the
    // window manager away, and property events on this window carry the server time that Queue()
    // picks up.
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, mask, values);
    static const char kName[] = "kestrio-clipboard";
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof kName - 1, kName);
    xcb_flush(conn);
}

XConnection::~XConnection() {
    xcb_disconnect(conn);
}

// Takes ownership of the event. One without a time, for which EventTime() gives 0, leaves lastTime
// as it was.
void XConnection::Queue(xcb_generic_event_t* event) {
    if (const xcb_timestamp_t time = EventTime(*event, xfixesFirstEvent); time != 0) {
        lastTime = time;
    }
    queue.emplace_back(event);
}

void XConnection::AskWindowManager(xcb_window_t target, xcb_atom_t type,
                                   const std::array<uint32_t, 5>& data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    char buffer[32] = {};
    // xcb_send_event reads 32 bytes whatever the event, so the message is passed in a buffer of
    // that size.
    std::memcpy(buffer, &message, sizeof message);
    // Requests to the window manager go to the root window under these two masks; the window
    // concerned is named inside the message.
    xcb_send_event(conn, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   buffer);
    xcb_flush(conn);
}

// Unlike HasQueuedEvents(), this also reads the socket, without blocking.
void XConnection::ReadPending() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
        Queue(event);
    }
}

// Moves over only what xcb has already read. Events that came in while it waited for a reply sit
// in its memory, where poll() on the descriptor would not report them.
bool XConnection::HasQueuedEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(conn)) {
        Queue(event);
    }
    return !queue.empty();
}

// Gives the oldest queued event or null, and fetches nothing itself.
EventPtr XConnection::TakeEvent() {
    if (queue.empty()) {
        return nullptr;
    }
    EventPtr event = std::move(queue.front());
    queue.pop_front();
    return event;
}

EventPtr XConnection::WaitForEvent(const std::function<bool(const xcb_generic_event_t&)>& match,
                                   Clock::time_point deadline) {
    // Requests still in the output buffer must reach the server, or the event they should cause
    // would never come.
    xcb_flush(conn);
    // Counts the events already turned down, so each is tested once. This works because new ones
    // are appended at the end.
    size_t scanned = 0;
    for (;;) {
        // Whatever has arrived already, including what xcb read while waiting for replies.
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(conn)) {
            Queue(event);
        }
        for (; scanned < queue.size(); ++scanned) {
            if (match(*queue[scanned])) {
                EventPtr found = std::move(queue[scanned]);
                queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(scanned));
                return found;
            }
        }
        if (Broken()) {
            return nullptr;
        }
        // Checked after the scan, so even a deadline already past finds an event that has arrived.
        const auto now = Clock::now();
        if (now >= deadline) {
            return nullptr;
        }
        // The cast cuts off fractions, so 1 is added: with 0.4 ms left, a timeout of 0 would make
        // the loop spin until the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        pollfd fd{Fd(), POLLIN, 0};
        // On a timeout or an interrupted call the loop simply goes round and checks the deadline
        // again.
        if (poll(&fd, 1, static_cast<int>(left)) > 0) {
            ReadPending();
        }
    }
}

void XConnection::DropQueued(const std::function<bool(const xcb_generic_event_t&)>& match) {
    // Called for its effect, not its result: events still held by xcb must be in the queue to be
    // dropped.
    HasQueuedEvents();
    std::erase_if(queue, [&](const EventPtr& event) { return match(*event); });
}

xcb_atom_t XConnection::Intern(const std::string& name) {
    if (auto it = internedByName.find(name); it != internedByName.end()) {
        return it->second;
    }
    ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // A failed request is not cached, so the next call asks the server again.
    if (atom != XCB_ATOM_NONE) {
        internedByName[name] = atom;
        namesByAtom[atom] = name;
    }
    return atom;
}

std::string XConnection::AtomName(xcb_atom_t atom) {
    if (auto it = namesByAtom.find(atom); it != namesByAtom.end()) {
        return it->second;
    }
    ReplyPtr<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(conn, xcb_get_atom_name(conn, atom), nullptr));
    if (!reply) {
        return {};
    }
    // The name in the reply has no terminating zero, so its length must be given.
    std::string name(xcb_get_atom_name_name(reply.get()),
                     static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
    namesByAtom[atom] = name;
    internedByName[name] = atom;
    return name;
}

// Sends the requests for all unknown names before waiting for the first reply. Ten new atoms thus
// cost about one round trip instead of ten through AtomName().
void XConnection::PrefetchAtomNames(const std::vector<xcb_atom_t>& atoms) {
    std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> cookies;
    for (const xcb_atom_t atom : atoms) {
        if (atom != XCB_ATOM_NONE && !namesByAtom.contains(atom)) {
            cookies.emplace_back(atom, xcb_get_atom_name(conn, atom));
        }
    }
    for (const auto& [atom, cookie] : cookies) {
        ReplyPtr<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(conn, cookie, nullptr));
        if (reply) {
            std::string name(xcb_get_atom_name_name(reply.get()),
                             static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
            // Must come before the next line, which moves name away.
            internedByName[name] = atom;
            namesByAtom[atom] = std::move(name);
        }
    }
}

xcb_timestamp_t EventTime(const xcb_generic_event_t& event, uint8_t xfixesFirstEvent) {
    // The top bit marks events made by another client's SendEvent. Without the mask a sent
    // property event, 0x9C, would not be recognised as 0x1C.
    const uint8_t type = event.response_type & 0x7F;
    switch (type) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            return reinterpret_cast<const xcb_key_press_event_t&>(event).time;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            return reinterpret_cast<const xcb_button_press_event_t&>(event).time;
        case XCB_PROPERTY_NOTIFY:
            return reinterpret_cast<const xcb_property_notify_event_t&>(event).time;
        case XCB_SELECTION_CLEAR:
            return reinterpret_cast<const xcb_selection_clear_event_t&>(event).time;
        default:
            break;
    }
    // The server assigns the numbers of extension events at run time, so they cannot be cases of
    // the switch.
    if (xfixesFirstEvent != 0 && type == xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        return reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event).timestamp;
    }
    return 0;
}

}  // namespace kestrio::x11
