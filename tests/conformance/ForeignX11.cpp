/*
 * Plays a separate X program on its own connection. The constructor starts a background thread
 * running `Loop`, which answers selection requests, paces delayed answers and incremental pieces,
 * and collects paste results, while the test's threads call the public methods. What both sides
 * touch is kept under `mutex`, and the atom cache has a lock of its own. Where both locks are
 * held, `mutex` is taken first.
 */
#include "ForeignX11.h"

#include <poll.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kestrio::conformance {

namespace {

// Owns a reply that xcb allocated with malloc, hence `free` and not `delete`. A failed request
// gives a null reply, so test it before using `->`.
template <typename T>
struct Reply {
    T* value;
    explicit Reply(T* v) : value(v) {}
    ~Reply() { std::free(value); }
    T* operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

}  // namespace

ForeignX11::ForeignX11() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // `xcb_connect` returns an object even when it fails, and that object must still be
    // disconnected. `conn` then stays null, which is what `Connected` and the destructor test.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    conn = c;
    root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    symbols = xcb_key_symbols_alloc(conn);
    // Fills the cache up front, so that looking up these names later, in places with `mutex` held,
    // needs no round trip to the server.
    for (const char* name :
         {"CLIPBOARD", "TARGETS", "INCR", "UTF8_STRING", "STRING", "_FOREIGN_PASTE",
          "_NET_ACTIVE_WINDOW", "text/uri-list", "image/png", "CLIPBOARD_MANAGER"}) {
        Atom(name);
    }
    // An unmapped window that serves as both the selection owner and the requestor of pastes.
    window = xcb_generate_id(conn);
    const uint32_t values[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
    xcb_flush(conn);
    // Started last, because `Loop` uses the connection and the window at once.
    thread = std::thread([this] { Loop(); });
}

ForeignX11::~ForeignX11() {
    if (!conn) {
        return;
    }
    // `Loop` sees the flag after its current round, as its poll waits 2 ms at most. It has to be
    // joined before the connection it reads from is closed.
    stop = true;
    thread.join();
    xcb_key_symbols_free(symbols);
    xcb_disconnect(conn);
}

// Interns a name once and remembers the answer. It takes `atomMutex` rather than `mutex` because
// `AnswerNow` and `Loop` call it with `mutex` already held. A failed request is remembered too, as
// `XCB_ATOM_NONE`.
xcb_atom_t ForeignX11::Atom(const std::string& name) {
    std::lock_guard lock(atomMutex);
    auto it = atoms.find(name);
    if (it != atoms.end()) {
        return it->second;
    }
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    atoms[name] = atom;
    return atom;
}

// Atoms are resolved before locking, so their round trips do not hold up the client's thread. The
// new offer is in place before the selection is claimed, since a request may arrive as soon as the
// server names the new owner. Answers still pending from the previous offer are dropped.
void ForeignX11::Own(std::vector<std::pair<std::string, std::string>> targets, Answer mode) {
    std::vector<std::pair<xcb_atom_t, std::string>> list;
    for (auto& [name, data] : targets) {
        list.emplace_back(Atom(name), std::move(data));
    }
    {
        std::lock_guard lock(mutex);
        offered = std::move(list);
        answer = mode;
        delayed.clear();
        transfers.clear();
        owns = true;
    }
    xcb_set_selection_owner(conn, window, Atom("CLIPBOARD"), XCB_CURRENT_TIME);
    // A round trip: the server has made this program the owner when the copy returns.
    std::free(xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, Atom("CLIPBOARD")),
                                            nullptr));
}

// Leaves `owns` and the offer alone, as they concern CLIPBOARD. The query afterwards is a round
// trip, so the server has handled the claim by the time this returns.
void ForeignX11::OwnSelection(const std::string& name) {
    xcb_set_selection_owner(conn, window, Atom(name), XCB_CURRENT_TIME);
    std::free(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, Atom(name)), nullptr));
}

// The list grows over the whole life of the object: `Own` does not clear it.
std::vector<std::string> ForeignX11::Asked() {
    std::lock_guard lock(mutex);
    return asked;
}

bool ForeignX11::Owns() {
    std::lock_guard lock(mutex);
    return owns;
}

// Asks the owner to convert the selection into a property on `window`; `Loop` reads it and signals
// `pasted`. The caller's thread alternates short waits with `pump`, because the owner being asked
// may itself need that thread to answer. An empty result means either a refusal or no answer in
// three seconds.
std::optional<std::string> ForeignX11::Paste(const std::function<void()>& pump,
                                             const std::string& target) {
    const xcb_atom_t targetAtom = Atom(target);
    {
        // Reset before the request goes out, so that an earlier paste's result cannot be taken for
        // this one.
        std::lock_guard lock(mutex);
        pasteTarget = targetAtom;
        pasteDone = false;
        pasteResult.reset();
    }
    xcb_convert_selection(conn, window, Atom("CLIPBOARD"), targetAtom, Atom("_FOREIGN_PASTE"),
                          XCB_CURRENT_TIME);
    xcb_flush(conn);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        {
            std::unique_lock lock(mutex);
            if (pasted.wait_for(lock, std::chrono::milliseconds(5), [this] { return pasteDone; })) {
                return pasteResult;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        // Runs with `mutex` released, so `Loop` can store the result meanwhile.
        pump();
    }
}

// Notes the target's name, then answers, postpones or ignores the request according to `answer`.
// The name needs a round trip, which is made before locking.
void ForeignX11::Serve(const xcb_selection_request_event_t& request) {
    Reply<xcb_get_atom_name_reply_t> name(
        xcb_get_atom_name_reply(conn, xcb_get_atom_name(conn, request.target), nullptr));
    std::unique_lock lock(mutex);
    if (name) {
        asked.emplace_back(xcb_get_atom_name_name(name.value),
                           static_cast<size_t>(xcb_get_atom_name_name_length(name.value)));
    }
    // Not even a refusal is sent, so the requestor is left waiting.
    if (answer == Answer::Never) {
        return;
    }
    if (answer == Answer::Slowly) {
        delayed.push_back({request, std::chrono::steady_clock::now() + delay});
        return;
    }
    // `AnswerNow` locks `mutex` itself, and the mutex is not recursive.
    lock.unlock();
    AnswerNow(request);
}

// Writes the data to the requestor's property first and only then sends the notification, as the
// requestor reads the property when notified. Runs on the client's thread, from `Serve` or, for a
// postponed request, from `SendPieces`.
void ForeignX11::AnswerNow(const xcb_selection_request_event_t& request) {
    std::unique_lock lock(mutex);
    // Older requestors may name no property; the convention is then to use the target atom as the
    // property.
    const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    // Stays `XCB_NONE` when the target is not on offer, which tells the requestor it was refused.
    xcb_atom_t sent = XCB_NONE;
    bool whole = false;
    if (request.target == Atom("TARGETS")) {
        std::vector<xcb_atom_t> list = {Atom("TARGETS")};
        for (const auto& [atom, data] : offered) {
            list.push_back(atom);
        }
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                            32, static_cast<uint32_t>(list.size()), list.data());
        sent = property;
    } else {
        for (const auto& [atom, data] : offered) {
            if (atom != request.target) {
                continue;
            }
            // With `Slowly`, a `piece` of 65536 and no `repeatTo`, 65536 bytes still go whole and
            // 65537 go incrementally.
            if (answer == Answer::StallHalfway ||
                (answer == Answer::Slowly && (data.size() > piece || repeatTo > 0))) {
                // Announce an incremental transfer; its pieces follow as the requestor
                // deletes the property, or never.
                const size_t total = repeatTo > 0 ? repeatTo : data.size();
                const uint32_t size = static_cast<uint32_t>(repeatTo > 0 ? piece : data.size());
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                // Selects property events on the requestor's window so that its deletions reach
                // `Loop`. Event masks are kept per client, so the requestor's own selection is
                // unaffected. This must come before the notification, or the first deletion could
                // be missed.
                xcb_change_window_attributes(conn, request.requestor, XCB_CW_EVENT_MASK, &mask);
                xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    Atom("INCR"), 32, 1, &size);
                if (answer == Answer::Slowly) {
                    // A `due` of `max()` means waiting for the requestor to delete the property.
                    // `StallHalfway` queues nothing, so its announcement is never followed by
                    // data.
                    transfers.push_back({request.requestor, property, atom, data, total, 0,
                                         std::chrono::steady_clock::time_point::max()});
                }
            } else {
                xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, property, atom,
                                    8, static_cast<uint32_t>(data.size()), data.data());
                whole = true;
            }
            sent = property;
        }
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = sent;
    // `xcb_send_event` reads 32 bytes, more than this event struct holds, hence the zeroed buffer.
    char buffer[32] = {};
    std::memcpy(buffer, &notify, sizeof notify);
    xcb_send_event(conn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
    xcb_flush(conn);
    // Released so that the callback may call methods that lock. It must not call `Paste`, though:
    // the thread that would complete the paste is the one running the callback.
    lock.unlock();
    if (whole && sentWhole) {
        sentWhole();
    }
}

// Sends whatever has come due: one piece for each ready transfer, then the postponed answers. With
// a `piece` of 65536, 150000 bytes go as 65536, 65536, 18928 and finally 0 bytes, the empty piece
// being how the protocol marks the end.
void ForeignX11::SendPieces() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<xcb_selection_request_event_t> due;
    bool finished = false;
    {
        std::lock_guard lock(mutex);
        for (auto it = delayed.begin(); it != delayed.end();) {
            if (it->due <= now) {
                due.push_back(it->request);
                it = delayed.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = transfers.begin(); it != transfers.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            // The last piece is an empty one.
            const size_t length = std::min(piece, it->total - it->offset);
            std::string repeated;
            const char* bytes = it->data.data() + it->offset;
            // The data is being repeated up to `repeatTo`, so the piece is built by wrapping
            // around: with 4 bytes of data, offset 6 starts at index 2 and goes on 3, 0, 1.
            if (it->total != it->data.size()) {
                repeated.reserve(length);
                for (size_t i = 0; i < length; ++i) {
                    repeated.push_back(it->data[(it->offset + i) % it->data.size()]);
                }
                bytes = repeated.data();
            }
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type,
                                8, static_cast<uint32_t>(length), bytes);
            it->offset += length;
            pieceBytesSent += length;
            // The next piece waits until `Loop` sees this one deleted.
            it->due = std::chrono::steady_clock::time_point::max();
            if (length == 0) {
                it = transfers.erase(it);
                finished = true;
            } else {
                ++it;
            }
        }
        xcb_flush(conn);
    }
    if (finished && sentWhole) {
        sentWhole();
    }
    // Answered from a copied list after unlocking, because `AnswerNow` takes the lock again.
    for (const auto& request : due) {
        AnswerNow(request);
    }
}

size_t ForeignX11::PieceBytesSent() {
    std::lock_guard lock(mutex);
    return pieceBytesSent;
}

void ForeignX11::Loop() {
    while (!stop) {
        pollfd fd{xcb_get_file_descriptor(conn), POLLIN, 0};
        // The timeout keeps delays and `stop` served when no events come. The result is ignored
        // because events may already be queued inside xcb, read there while another thread waited
        // for a reply.
        poll(&fd, 1, 2);
        SendPieces();
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            // The top bit marks events sent by another client, as a selection owner's notification
            // is; without the mask those would match no case.
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_SELECTION_REQUEST) {
                Serve(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            } else if (type == XCB_SELECTION_CLEAR) {
                const auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event);
                std::lock_guard lock(mutex);
                if (clear->selection == Atom("CLIPBOARD")) {
                    owns = false;
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                // A requestor took a piece: the next one follows after the delay.
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                std::lock_guard lock(mutex);
                for (Transfer& t : transfers) {
                    // This client's own writes raise property events too, with the state for a new
                    // value; only a deletion means the piece was taken.
                    if (notify->state == XCB_PROPERTY_DELETE && t.requestor == notify->window &&
                        t.property == notify->atom) {
                        t.due = std::chrono::steady_clock::now() + delay;
                    }
                }
            } else if (type == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                std::optional<std::string> result;
                // A refused conversion names no property. The result stays empty, but the paste is
                // still marked done, so `Paste` returns without waiting for its deadline.
                if (notify->property != XCB_NONE) {
                    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                        conn,
                        xcb_get_property(conn, 1, window, notify->property,
                                         XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
                        nullptr));
                    if (reply) {
                        result.emplace(
                            static_cast<const char*>(xcb_get_property_value(reply.value)),
                            static_cast<size_t>(xcb_get_property_value_length(reply.value)));
                    }
                }
                std::lock_guard lock(mutex);
                // Drops a late answer to an earlier paste of a different target.
                if (notify->target == pasteTarget) {
                    pasteResult = std::move(result);
                    pasteDone = true;
                    pasted.notify_all();
                }
            }
            std::free(event);
        }
    }
}

xcb_window_t ForeignX11::NewWindow() {
    const xcb_window_t made = xcb_generate_id(conn);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, made, root, 50, 50, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                      values);
    static const char kName[] = "other program";
    // Format 8 counts bytes; the terminating zero is left out, giving 13.
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, made, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof kName - 1, kName);
    xcb_map_window(conn, made);
    xcb_flush(conn);
    return made;
}

// Sent to the root window with the substructure masks, which is how a request reaches the window
// manager; `window` in the message names the one to bring forward. The source value 2 marks the
// request as coming from a pager, acting for the user.
void ForeignX11::Activate(xcb_window_t target) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = Atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    char buffer[32] = {};
    std::memcpy(buffer, &message, sizeof message);
    xcb_send_event(conn, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   buffer);
    xcb_flush(conn);
}

// Uses the first keycode that produces the keysym, and fails if there is none. The checked request
// waits for the server's verdict, so a keystroke already grabbed by another client comes back as
// an error, and so as false.
bool ForeignX11::GrabKey(uint16_t modifiers, uint32_t keysym) {
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, keysym);
    if (!keycodes) {
        return false;
    }
    const xcb_keycode_t keycode = keycodes[0];
    std::free(keycodes);
    xcb_generic_error_t* error =
        xcb_request_check(conn, xcb_grab_key_checked(conn, 0, root, modifiers, keycode,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
}

// Input faked through XTEST is handled by the server like real keys, so it sets off key grabs. For
// Control, Alt and K the order is Control down, Alt down, K down, K up, Alt up, Control up.
void ForeignX11::Type(const std::vector<uint32_t>& modifierKeysyms, uint32_t keysym) {
    auto keycode = [this](uint32_t sym) {
        xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, sym);
        const xcb_keycode_t k = keycodes ? keycodes[0] : 0;
        std::free(keycodes);
        return k;
    };
    for (const uint32_t sym : modifierKeysyms) {
        xcb_test_fake_input(conn, XCB_KEY_PRESS, keycode(sym), XCB_CURRENT_TIME, root, 0, 0, 0);
    }
    xcb_test_fake_input(conn, XCB_KEY_PRESS, keycode(keysym), XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(conn, XCB_KEY_RELEASE, keycode(keysym), XCB_CURRENT_TIME, root, 0, 0, 0);
    // Without these releases the server would go on treating the modifiers as held for whatever is
    // typed next.
    for (auto it = modifierKeysyms.rbegin(); it != modifierKeysyms.rend(); ++it) {
        xcb_test_fake_input(conn, XCB_KEY_RELEASE, keycode(*it), XCB_CURRENT_TIME, root, 0, 0, 0);
    }
    xcb_flush(conn);
}

}  // namespace kestrio::conformance
