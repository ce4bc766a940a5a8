#include "X11Clipboard.h"

#include <poll.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>

#include "ClipboardFormats.h"
#include "shell/Text.h"
#include "shell/WinConst.h"

namespace kestrio::x11 {

namespace {

// Pieces of an incremental transfer, and the size above which one is used.
constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kIncrementalAbove = 256 * 1024;
// A requestor that takes no piece for this long is given up.
constexpr auto kTransferIdleLimit = std::chrono::seconds(5);

std::string_view Bytes(const xcb_get_property_reply_t* reply) {
    // The length xcb gives is in bytes, whatever the format.
    return {static_cast<const char*>(xcb_get_property_value(reply)),
            static_cast<size_t>(xcb_get_property_value_length(reply))};
}

}  // namespace

X11Clipboard::X11Clipboard(XConnection& x) : x(x) {
    if (x.xfixesFirstEvent != 0) {
        xcb_xfixes_select_selection_input(
            x.conn, x.window, x.atoms.clipboard,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    ReplyPtr<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        x.conn, xcb_get_selection_owner(x.conn, x.atoms.clipboard), nullptr));
    owner = reply ? reply->owner : XCB_NONE;
}

bool X11Clipboard::Open(bool readNow) {
    if (open) {
        return false;
    }
    snapshot = {};
    blocks.clear();
    emptied = false;
    pendingText.reset();
    if (readNow) {
        // Ask who owns the selection now: the change notification that keeps the owner
        // known may still be on its way, and a read is rare enough to afford one question.
        ReplyPtr<xcb_get_selection_owner_reply_t> current(xcb_get_selection_owner_reply(
            x.conn, xcb_get_selection_owner(x.conn, x.atoms.clipboard), nullptr));
        if (current) {
            owner = current->owner;
        }
        const auto deadline = Clock::now() + totalTimeout;
        if (!TakeSnapshot(deadline)) {
            return false;
        }
        bool answered = true;
        if (std::any_of(snapshot.targets.begin(), snapshot.targets.end(),
                        [](const std::string& t) { return IsTextTarget(t); }) ||
            !snapshot.targetsKnown) {
            answered = EnsureText(deadline);
        }
        if (answered && !snapshot.text && HasTarget("text/uri-list")) {
            answered = EnsureFiles(deadline);
        }
        if (!answered) {
            snapshot = {};
            return false;
        }
    }
    open = true;
    return true;
}

bool X11Clipboard::Close() {
    if (open && (emptied || pendingText)) {
        owning = true;
        ownedText = pendingText;
        ownedSince = x.lastTime;
        // CurrentTime rather than the last event's time: an owner that took the selection
        // after that event would otherwise keep it, and the write would be lost.
        xcb_set_selection_owner(x.conn, x.window, x.atoms.clipboard, XCB_CURRENT_TIME);
        // One round trip: once the clipboard is closed the text is there for every other
        // program, as on the other desktop, and we know that we got the selection.
        ReplyPtr<xcb_get_selection_owner_reply_t> now(xcb_get_selection_owner_reply(
            x.conn, xcb_get_selection_owner(x.conn, x.atoms.clipboard), nullptr));
        owner = now ? now->owner : x.window;
        if (owner != x.window) {
            owning = false;
            ownedText.reset();
        }
    }
    open = false;
    emptied = false;
    pendingText.reset();
    snapshot = {};
    blocks.clear();
    return true;
}

bool X11Clipboard::Empty() {
    if (!open) {
        return false;
    }
    emptied = true;
    pendingText.reset();
    snapshot = {};
    snapshot.taken = true;
    snapshot.targetsKnown = true;
    snapshot.textFetched = snapshot.filesFetched = true;
    return true;
}

bool X11Clipboard::TakeSnapshot(Clock::time_point deadline) {
    if (snapshot.taken) {
        return true;
    }
    snapshot = {};
    if (owner == XCB_NONE) {
        snapshot.taken = snapshot.targetsKnown = true;
        snapshot.textFetched = snapshot.filesFetched = true;
        return true;
    }
    if (owner == x.window) {
        snapshot.taken = snapshot.targetsKnown = true;
        snapshot.textFetched = snapshot.filesFetched = true;
        if (owning && ownedText) {
            snapshot.targets.assign(std::begin(kTextTargets), std::begin(kTextTargets) + 4);
            snapshot.text = ownedText;
        }
        for (const auto& t : snapshot.targets) {
            if (const uint32_t f = FormatNumberOfTarget(t); f != 0) {
                snapshot.formats.push_back(f);
            }
        }
        return true;
    }
    std::string data;
    xcb_atom_t type = XCB_ATOM_NONE;
    switch (Convert(x.atoms.targets, data, type, deadline)) {
        case Fetch::TimedOut:
            return false;
        case Fetch::Refused:
            // An owner without TARGETS is asked for text directly.
            snapshot.taken = true;
            return true;
        case Fetch::Ok:
            break;
    }
    snapshot.taken = snapshot.targetsKnown = true;
    std::vector<xcb_atom_t> atoms(data.size() / sizeof(xcb_atom_t));
    std::memcpy(atoms.data(), data.data(), atoms.size() * sizeof(xcb_atom_t));
    x.PrefetchAtomNames(atoms);
    for (const xcb_atom_t atom : atoms) {
        const std::string name = x.AtomName(atom);
        if (name.empty() || std::find(snapshot.targets.begin(), snapshot.targets.end(), name) !=
                                snapshot.targets.end()) {
            continue;
        }
        snapshot.targets.push_back(name);
    }
    bool text = false;
    for (const std::string& target : snapshot.targets) {
        const uint32_t format = FormatNumberOfTarget(target);
        if (format == 0 || std::find(snapshot.formats.begin(), snapshot.formats.end(), format) !=
                               snapshot.formats.end()) {
            continue;
        }
        if (format == Cf::Text) {
            text = true;
        }
        snapshot.formats.push_back(format);
    }
    if (text) {
        // The other desktop lists its 16-bit text beside the 8-bit one.
        auto at = std::find(snapshot.formats.begin(), snapshot.formats.end(), Cf::Text);
        snapshot.formats.insert(at + 1, Cf::UnicodeText);
    }
    return true;
}

bool X11Clipboard::HasTarget(std::string_view name) const {
    return std::find(snapshot.targets.begin(), snapshot.targets.end(), name) !=
           snapshot.targets.end();
}

bool X11Clipboard::EnsureText(Clock::time_point deadline) {
    if (!TakeSnapshot(deadline)) {
        return false;
    }
    if (snapshot.textFetched) {
        return true;
    }
    std::vector<std::string_view> order;
    for (const std::string_view target : kTextTargets) {
        if (!snapshot.targetsKnown ? (target == "UTF8_STRING" || target == "STRING")
                                   : HasTarget(target)) {
            order.push_back(target);
        }
    }
    for (const std::string_view target : order) {
        std::string data;
        xcb_atom_t type = XCB_ATOM_NONE;
        const Fetch fetch = Convert(x.Intern(std::string(target)), data, type, deadline);
        if (fetch == Fetch::TimedOut) {
            return false;
        }
        if (fetch == Fetch::Refused) {
            continue;
        }
        if (type == XCB_ATOM_STRING || type == x.atoms.compoundText) {
            data = Latin1ToUtf8(data);
        }
        // Some owners send the C string's terminating zero along.
        while (!data.empty() && data.back() == '\0') {
            data.pop_back();
        }
        snapshot.text = std::move(data);
        break;
    }
    snapshot.textFetched = true;
    if (!snapshot.targetsKnown && snapshot.text) {
        snapshot.formats = {Cf::Text, Cf::UnicodeText};
    }
    return true;
}

bool X11Clipboard::EnsureFiles(Clock::time_point deadline) {
    if (!TakeSnapshot(deadline)) {
        return false;
    }
    if (snapshot.filesFetched) {
        return true;
    }
    for (const char* target : {"text/uri-list", "x-special/gnome-copied-files"}) {
        if (!HasTarget(target)) {
            continue;
        }
        std::string data;
        xcb_atom_t type = XCB_ATOM_NONE;
        const Fetch fetch = Convert(x.Intern(target), data, type, deadline);
        if (fetch == Fetch::TimedOut) {
            return false;
        }
        if (fetch == Fetch::Ok) {
            snapshot.files = DecodeUriList(data);
            break;
        }
    }
    snapshot.filesFetched = true;
    return true;
}

X11Clipboard::Fetch X11Clipboard::Convert(xcb_atom_t target, std::string& data, xcb_atom_t& type,
                                          Clock::time_point deadline) {
    // A fresh property for each request, so that a late answer to an abandoned one
    // cannot be taken for this one.
    const xcb_atom_t property = x.atoms.selectionProperty[propertyIndex++ % 4];
    xcb_delete_property(x.conn, x.window, property);
    xcb_convert_selection(x.conn, x.window, x.atoms.clipboard, target, property, XCB_CURRENT_TIME);
    const xcb_window_t self = x.window;
    const xcb_atom_t clipboard = x.atoms.clipboard;
    EventPtr answer = x.WaitForEvent(
        [&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7F) != XCB_SELECTION_NOTIFY) {
                return false;
            }
            const auto& n = reinterpret_cast<const xcb_selection_notify_event_t&>(e);
            return n.requestor == self && n.selection == clipboard && n.target == target &&
                   (n.property == property || n.property == XCB_NONE);
        },
        std::min(deadline, Clock::now() + answerTimeout));
    if (!answer) {
        return Fetch::TimedOut;
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t&>(*answer).property == XCB_NONE) {
        return Fetch::Refused;
    }
    auto isNewValue = [&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto& n = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        return n.window == self && n.atom == property && n.state == XCB_PROPERTY_NEW_VALUE;
    };
    // The owner's own write of the property is no piece of the transfer below.
    x.DropQueued(isNewValue);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x.conn,
        xcb_get_property(x.conn, 1, self, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x3FFFFFFF),
        nullptr));
    if (!reply) {
        return Fetch::Refused;
    }
    if (reply->type != x.atoms.incr) {
        type = reply->type;
        data.assign(Bytes(reply.get()));
        return Fetch::Ok;
    }
    // Incremental: each piece arrives as a new value of the property, which we delete to
    // ask for the next; an empty piece ends it.
    data.clear();
    for (;;) {
        EventPtr piece =
            x.WaitForEvent(isNewValue, std::min(deadline, Clock::now() + stallTimeout));
        if (!piece) {
            xcb_delete_property(x.conn, self, property);
            return Fetch::TimedOut;
        }
        ReplyPtr<xcb_get_property_reply_t> chunk(xcb_get_property_reply(
            x.conn,
            xcb_get_property(x.conn, 1, self, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x3FFFFFFF),
            nullptr));
        if (!chunk) {
            return Fetch::TimedOut;
        }
        const std::string_view bytes = Bytes(chunk.get());
        if (bytes.empty()) {
            return Fetch::Ok;
        }
        type = chunk->type;
        data.append(bytes);
    }
}

bool X11Clipboard::IsFormatAvailable(uint32_t format) {
    if (!open) {
        return false;
    }
    const auto deadline = Clock::now() + totalTimeout;
    if (format == Cf::Text || format == Cf::UnicodeText) {
        return EnsureText(deadline) && snapshot.text.has_value();
    }
    if (!TakeSnapshot(deadline)) {
        return false;
    }
    return std::find(snapshot.formats.begin(), snapshot.formats.end(), format) !=
           snapshot.formats.end();
}

ClipboardHandle X11Clipboard::GetData(uint32_t format) {
    if (!open) {
        return 0;
    }
    const auto deadline = Clock::now() + totalTimeout;
    auto block = std::make_unique<Block>();
    if (format == Cf::Text) {
        if (!EnsureText(deadline) || !snapshot.text) {
            return 0;
        }
        block->text = *snapshot.text;
        block->text += '\0';
    } else if (format == Cf::HDrop) {
        if (!EnsureFiles(deadline) || !snapshot.files) {
            return 0;
        }
        for (const std::string& path : *snapshot.files) {
            block->files.push_back(FromUtf8(path));
        }
    } else {
        return 0;
    }
    blocks.push_back(std::move(block));
    return reinterpret_cast<ClipboardHandle>(blocks.back().get());
}

const char* X11Clipboard::Lock(ClipboardHandle handle) {
    for (const auto& block : blocks) {
        if (reinterpret_cast<ClipboardHandle>(block.get()) == handle && !block->text.empty()) {
            return block->text.c_str();
        }
    }
    return nullptr;
}

uint32_t X11Clipboard::FileCount(ClipboardHandle handle) {
    for (const auto& block : blocks) {
        if (reinterpret_cast<ClipboardHandle>(block.get()) == handle) {
            return static_cast<uint32_t>(block->files.size());
        }
    }
    return 0;
}

std::u16string X11Clipboard::FileName(ClipboardHandle handle, uint32_t index, uint32_t capacity) {
    for (const auto& block : blocks) {
        if (reinterpret_cast<ClipboardHandle>(block.get()) == handle &&
            index < block->files.size()) {
            std::u16string name = block->files[index];
            if (capacity == 0) {
                return {};
            }
            if (name.size() > capacity - 1) {
                name.resize(capacity - 1);
            }
            return name;
        }
    }
    return {};
}

uint32_t X11Clipboard::NextFormat(uint32_t format) {
    if (!open || !TakeSnapshot(Clock::now() + totalTimeout)) {
        return 0;
    }
    if (!snapshot.targetsKnown) {
        EnsureText(Clock::now() + totalTimeout);
    }
    const auto& formats = snapshot.formats;
    if (format == 0) {
        return formats.empty() ? 0 : formats.front();
    }
    auto it = std::find(formats.begin(), formats.end(), format);
    if (it == formats.end() || ++it == formats.end()) {
        return 0;
    }
    return *it;
}

bool X11Clipboard::SetData(uint32_t format, std::string block) {
    if (!open || format != Cf::Text) {
        return false;
    }
    // The block is a C string: what follows its first zero byte is not text.
    if (const size_t zero = block.find('\0'); zero != std::string::npos) {
        block.resize(zero);
    }
    pendingText = std::move(block);
    return true;
}

std::vector<xcb_atom_t> X11Clipboard::OfferedTargets() const {
    std::vector<xcb_atom_t> targets = {x.atoms.targets, x.atoms.timestamp};
    if (ownedText) {
        targets.insert(targets.end(),
                       {x.atoms.utf8String, x.atoms.textPlainUtf8, XCB_ATOM_STRING, x.atoms.text});
    }
    return targets;
}

void X11Clipboard::Notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    char buffer[32] = {};
    std::memcpy(buffer, &notify, sizeof notify);
    xcb_send_event(x.conn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
    x.Flush();
}

bool X11Clipboard::ConvertInto(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                               bool incremental) {
    if (target == x.atoms.targets) {
        const std::vector<xcb_atom_t> targets = OfferedTargets();
        xcb_change_property(x.conn, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(targets.size()), targets.data());
        return true;
    }
    if (target == x.atoms.timestamp) {
        xcb_change_property(x.conn, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER,
                            32, 1, &ownedSince);
        return true;
    }
    if (!ownedText) {
        return false;
    }
    std::string data;
    xcb_atom_t type = target;
    if (target == x.atoms.utf8String || target == x.atoms.textPlainUtf8 ||
        target == x.atoms.textPlain) {
        data = *ownedText;
    } else if (target == x.atoms.text) {
        data = *ownedText;
        type = x.atoms.utf8String;
    } else if (target == XCB_ATOM_STRING) {
        data = Utf8ToLatin1(*ownedText);
    } else {
        return false;
    }
    if (data.size() <= kIncrementalAbove) {
        xcb_change_property(x.conn, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                            static_cast<uint32_t>(data.size()), data.data());
        return true;
    }
    if (!incremental) {
        return false;
    }
    // Too big for one request: announce the size, then send a piece each time the
    // requestor deletes the property.
    const uint32_t size = static_cast<uint32_t>(data.size());
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x.conn, requestor, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(x.conn, XCB_PROP_MODE_REPLACE, requestor, property, x.atoms.incr, 32, 1,
                        &size);
    transfers.push_back({requestor, property, type, std::move(data), 0, Clock::now()});
    return true;
}

void X11Clipboard::Serve(const xcb_selection_request_event_t& request) {
    // Obsolete requestors leave the property out and mean the target's name.
    const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    if (!owning || request.owner != x.window || request.selection != x.atoms.clipboard) {
        Notify(request, XCB_NONE);
        return;
    }
    if (request.target != x.atoms.multiple) {
        Notify(request, ConvertInto(request.requestor, request.target, property, true) ? property
                                                                                       : XCB_NONE);
        return;
    }
    // Several targets at once, as clipboard managers ask: the property lists pairs of a
    // target and the property to put it in; a target we cannot give gets None.
    ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x.conn,
                               xcb_get_property(x.conn, 0, request.requestor, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr));
    if (!reply || reply->format != 32 || request.property == XCB_NONE) {
        Notify(request, XCB_NONE);
        return;
    }
    const size_t count = static_cast<size_t>(xcb_get_property_value_length(reply.get())) / 4;
    std::vector<xcb_atom_t> pairs(count);
    std::memcpy(pairs.data(), xcb_get_property_value(reply.get()), count * 4);
    for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
        if (!ConvertInto(request.requestor, pairs[k], pairs[k + 1], false)) {
            pairs[k + 1] = XCB_NONE;
        }
    }
    xcb_change_property(x.conn, XCB_PROP_MODE_REPLACE, request.requestor, property, reply->type, 32,
                        static_cast<uint32_t>(pairs.size()), pairs.data());
    Notify(request, property);
}

void X11Clipboard::HandOver(std::chrono::milliseconds limit) {
    if (!owning || !ownedText) {
        return;
    }
    // On this desktop a selection dies with its owner; a clipboard manager, where there
    // is one, keeps the text when asked to.
    const xcb_atom_t manager = x.Intern("CLIPBOARD_MANAGER");
    const xcb_atom_t save = x.Intern("SAVE_TARGETS");
    ReplyPtr<xcb_get_selection_owner_reply_t> keeper(
        xcb_get_selection_owner_reply(x.conn, xcb_get_selection_owner(x.conn, manager), nullptr));
    if (!keeper || keeper->owner == XCB_NONE) {
        return;
    }
    const xcb_atom_t property = x.atoms.selectionProperty[propertyIndex++ % 4];
    xcb_convert_selection(x.conn, x.window, manager, save, property, XCB_CURRENT_TIME);
    x.Flush();
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline && !x.Broken()) {
        x.ReadPending();
        while (EventPtr event = x.TakeEvent()) {
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_SELECTION_NOTIFY &&
                reinterpret_cast<const xcb_selection_notify_event_t&>(*event).selection ==
                    manager) {
                return;
            }
            bool changed = false;
            HandleEvent(*event, changed);
        }
        x.Flush();
        pollfd fd{x.Fd(), POLLIN, 0};
        poll(&fd, 1, 20);
    }
}

bool X11Clipboard::ContinueTransfer(const xcb_property_notify_event_t& notify) {
    const auto now = Clock::now();
    std::erase_if(transfers, [&](const OutgoingTransfer& t) {
        return now - t.lastActivity > kTransferIdleLimit;
    });
    auto it = std::find_if(transfers.begin(), transfers.end(), [&](const OutgoingTransfer& t) {
        return t.requestor == notify.window && t.property == notify.atom;
    });
    if (it == transfers.end()) {
        return false;
    }
    if (notify.state != XCB_PROPERTY_DELETE) {
        return true;
    }
    const size_t length = std::min(kChunkBytes, it->data.size() - it->offset);
    xcb_change_property(x.conn, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                        static_cast<uint32_t>(length), it->data.data() + it->offset);
    it->offset += length;
    it->lastActivity = now;
    if (length == 0) {
        const xcb_window_t requestor = it->requestor;
        transfers.erase(it);
        if (std::none_of(transfers.begin(), transfers.end(),
                         [&](const OutgoingTransfer& t) { return t.requestor == requestor; })) {
            const uint32_t none = 0;
            xcb_change_window_attributes(x.conn, requestor, XCB_CW_EVENT_MASK, &none);
        }
    }
    x.Flush();
    return true;
}

bool X11Clipboard::HandleEvent(const xcb_generic_event_t& event, bool& changed) {
    const uint8_t type = event.response_type & 0x7F;
    if (x.xfixesFirstEvent != 0 && type == x.xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        if (notify.selection != x.atoms.clipboard) {
            return true;
        }
        owner = notify.owner;
        if (owner != x.window) {
            owning = false;
            ownedText.reset();
        }
        changed = true;
        return true;
    }
    switch (type) {
        case XCB_SELECTION_REQUEST:
            Serve(reinterpret_cast<const xcb_selection_request_event_t&>(event));
            return true;
        case XCB_SELECTION_CLEAR: {
            const auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
            if (clear.selection == x.atoms.clipboard && clear.owner == x.window) {
                owning = false;
                ownedText.reset();
            }
            return true;
        }
        case XCB_SELECTION_NOTIFY:
            // The answer to a request that was given up on.
            return reinterpret_cast<const xcb_selection_notify_event_t&>(event).requestor ==
                   x.window;
        case XCB_PROPERTY_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (notify.window == x.window) {
                return true;  // what is left of an abandoned transfer
            }
            return ContinueTransfer(notify);
        }
        default:
            return false;
    }
}

}  // namespace kestrio::x11
