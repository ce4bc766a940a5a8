#include "X11Clipboard.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "ClipboardFormats.h"
#include "CompoundText.h"
#include "SelectionReply.h"
#include "shell/Text.h"
#include "shell/WinConst.h"

namespace kestrio::x11 {

namespace {

// Pieces of an incremental transfer, and the size above which one is used.
constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kIncrementalAbove = 256 * 1024;
// A requestor that takes no piece for this long is given up.
constexpr auto kTransferIdleLimit = std::chrono::seconds(5);
// The largest property value asked for at once, in 32-bit units: one unit more than the
// largest text the program takes, so that a bigger value shows as bytes left after it.
constexpr uint32_t kWholeProperty = static_cast<uint32_t>(kLargestText / 4 + 1);

// What the reader's data handles stand for while the clipboard is open.
// The target a password manager sets beside a text, and its value for a secret.
constexpr std::string_view kSecretHint = "x-kde-passwordManagerHint";
constexpr std::string_view kSecret = "secret";

std::string_view Bytes(const xcb_get_property_reply_t* reply) {
    // The length xcb gives is in bytes, whatever the format.
    return {static_cast<const char*>(xcb_get_property_value(reply)),
            static_cast<size_t>(xcb_get_property_value_length(reply))};
}

}  // namespace

// ---- ClipText
// --------------------------------------------------------------------------------------

namespace {

// From this size on a text's bytes get pages of their own, which grow by being remapped.
constexpr size_t kMapFrom = size_t{1} << 20;

size_t WholePages(size_t bytes) {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

ClipText::ClipText(std::string_view text) {
    Append(text);
}

ClipText::~ClipText() {
    Release();
}

void ClipText::Release() {
    if (mapped) {
        munmap(bytes, capacity + 1);
    } else {
        std::free(bytes);
    }
    bytes = nullptr;
    size = capacity = 0;
    mapped = false;
}

ClipText::ClipText(ClipText&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)),
      size(std::exchange(other.size, 0)),
      capacity(std::exchange(other.capacity, 0)),
      mapped(std::exchange(other.mapped, false)) {}

ClipText& ClipText::operator=(ClipText&& other) noexcept {
    if (this != &other) {
        Release();
        bytes = std::exchange(other.bytes, nullptr);
        size = std::exchange(other.size, 0);
        capacity = std::exchange(other.capacity, 0);
        mapped = std::exchange(other.mapped, false);
    }
    return *this;
}

void ClipText::Reserve(size_t wanted) {
    if (bytes && wanted <= capacity) {
        return;
    }
    const size_t length = wanted + 1;  // the terminating zero
    if (length < kMapFrom) {
        char* grown = static_cast<char*>(std::realloc(bytes, length));
        if (!grown) {
            throw std::bad_alloc();
        }
        bytes = grown;
        capacity = wanted;
    } else {
        // The heap's realloc copies a block that it cannot extend in place; pages of our
        // own move without a copy.
        void* region = MAP_FAILED;
        if (mapped) {
            region = mremap(bytes, capacity + 1, WholePages(length), MREMAP_MAYMOVE);
        } else {
            region = mmap(nullptr, WholePages(length), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (region != MAP_FAILED && bytes) {
                std::memcpy(region, bytes, size);
                std::free(bytes);
            }
        }
        if (region == MAP_FAILED) {
            throw std::bad_alloc();
        }
        bytes = static_cast<char*>(region);
        capacity = WholePages(length) - 1;
        mapped = true;
    }
    bytes[size] = '\0';
}

void ClipText::Append(std::string_view more) {
    if (size + more.size() > capacity || !bytes) {
        Reserve(std::max(size + more.size(), capacity * 2));
    }
    std::memcpy(bytes + size, more.data(), more.size());
    size += more.size();
    bytes[size] = '\0';
}

void ClipText::TrimZeros() {
    while (size > 0 && bytes[size - 1] == '\0') {
        --size;
    }
}

const char* ClipText::CStr() const {
    return bytes ? bytes : "";
}

// ---- X11Clipboard
// -------------------------------------------------------------------------------------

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
    // What the clipboard holds at start is read like any new offer; nobody listens yet, so
    // its completion is announced to no one and the first read finds it.
    if (owner != XCB_NONE && owner != x.window) {
        StartRead(owner);
    }
}

// ---- The reader's side: the last announced snapshot ---------------------------------------------

bool X11Clipboard::Close() {
    if (open && (emptied || pendingText)) {
        owning = true;
        ownedText = pendingText;
        // CurrentTime rather than the last event's time: an owner that took the selection
        // after that event would otherwise keep it, and the write would be lost.
        TakeSelection(XCB_CURRENT_TIME);
        if (owning) {
            // The program's own text supersedes whatever offer was being read, and reads
            // back at once.
            read.reset();
            snapshot = ClipboardSnapshot::Own(owning ? ownedText : std::nullopt);
            snapshotOwner = x.window;
        }
    }
    Closed();
    return true;
}

void X11Clipboard::TakeSelection(xcb_timestamp_t time) {
    ownedSince = time != XCB_CURRENT_TIME ? time : x.lastTime;
    xcb_set_selection_owner(x.conn, x.window, x.atoms.clipboard, time);
    // One round trip: once this returns the text is there for every other program, and
    // we know whether we got the selection.
    ReplyPtr<xcb_get_selection_owner_reply_t> now(xcb_get_selection_owner_reply(
        x.conn, xcb_get_selection_owner(x.conn, x.atoms.clipboard), nullptr));
    owner = now ? now->owner : XCB_NONE;
    if (owner != x.window) {
        owning = false;
        ownedText.reset();
    }
}

bool X11Clipboard::SetData(uint32_t format, SharedText text) {
    if (!open || format != Cf::Text) {
        return false;
    }
    // The selection carries UTF-8: a text the program made (typed, or from its data file)
    // is written so once; a text read from the clipboard is served from its own buffer.
    if (text.encoding() != SharedText::Encoding::Utf8) {
        text = SharedText::Utf8(ToUtf8(text.Utf16Units()));
    }
    pendingText = std::move(text);
    return true;
}

// ---- Reading a new owner's offer, one event at a time -------------------------------------------

void X11Clipboard::StartRead(xcb_window_t newOwner) {
    read = std::make_unique<Read>(x.conn);
    read->owner = newOwner;
    read->lastProgress = Clock::now();
    Ask("TARGETS");
}

void X11Clipboard::Ask(const std::string& target) {
    // A fresh property for each request, so that a late answer to an abandoned one
    // cannot be taken for this one.
    read->target = x.Intern(target);
    read->property = x.atoms.selectionProperty[propertyIndex++ % 4];
    read->incremental = false;
    read->data.Clear();
    xcb_delete_property(x.conn, x.window, read->property);
    xcb_convert_selection(x.conn, x.window, x.atoms.clipboard, read->target, read->property,
                          XCB_CURRENT_TIME);
    x.Flush();
}

bool X11Clipboard::AskNext() {
    if (read->pending.empty()) {
        switch (read->step) {
            case Step::Targets:
            case Step::Secret: {
                // A file manager's list wins over the text it offers beside it.
                read->step = Step::Files;
                read->pending = OfferedOf(read->targets, kFileListTargets);
                if (!read->pending.empty()) {
                    break;
                }
                [[fallthrough]];
            }
            case Step::Files:
                if (read->result.files) {
                    return Finish();
                }
                read->step = Step::Text;
                // An owner without TARGETS is asked for the common text forms.
                read->pending = read->targetsKnown
                                    ? OfferedOf(read->targets, kTextTargets)
                                    : std::vector<std::string>{"UTF8_STRING", "STRING"};
                if (!read->pending.empty()) {
                    break;
                }
                return Finish();
            case Step::Text:
                return Finish();
        }
    }
    const std::string target = std::move(read->pending.front());
    read->pending.erase(read->pending.begin());
    Ask(target);
    return false;
}

bool X11Clipboard::ReadTargets(std::string_view data) {
    read->targetsKnown = true;
    std::vector<xcb_atom_t> atoms(data.size() / sizeof(xcb_atom_t));
    std::memcpy(atoms.data(), data.data(), atoms.size() * sizeof(xcb_atom_t));
    x.PrefetchAtomNames(atoms);
    for (const xcb_atom_t atom : atoms) {
        std::string name = x.AtomName(atom);
        if (!name.empty() && !Offers(read->targets, name)) {
            read->targets.push_back(std::move(name));
        }
    }
    if (Offers(read->targets, kSecretHint)) {
        read->step = Step::Secret;
        read->pending = {std::string(kSecretHint)};
    }
    return AskNext();
}

bool X11Clipboard::Answered(xcb_atom_t type, std::shared_ptr<const void> keep,
                            std::string_view data) {
    read->lastProgress = Clock::now();
    switch (read->step) {
        case Step::Targets:
            return ReadTargets(data);
        case Step::Secret: {
            std::string_view hint = data;
            while (!hint.empty() && (hint.back() == '\0' || hint.back() == '\n')) {
                hint.remove_suffix(1);
            }
            if (hint == kSecret) {
                // Not read, not kept, not announced: as far as the program knows the
                // clipboard still holds what it held before.
                read.reset();
                return false;
            }
            read->pending.clear();
            return AskNext();
        }
        case Step::Files:
            read->result.files = DecodeUriList(data);
            read->pending.clear();
            return AskNext();
        case Step::Text:
            if (type == XCB_ATOM_STRING) {
                read->result.text = SharedText::Utf8(Latin1ToUtf8(data));
            } else if (type == x.atoms.compoundText) {
                std::optional<std::string> utf8 = CompoundTextToUtf8(data);
                if (!utf8) {
                    return AskNext();  // not decodable: the next text target, if any
                }
                read->result.text = SharedText::Utf8(std::move(*utf8));
            } else {
                // The bytes as sent, zero bytes included: the buffer the text came in is the
                // one the program keeps.
                read->result.text = SharedText::Utf8(std::move(keep), data);
            }
            return Finish();
    }
    return false;
}

bool X11Clipboard::TooBig(size_t seen) {
    if (read->step != Step::Text) {
        // Targets or a file list of that size are nonsense: taken as refused.
        read->incremental = false;
        read->data = ClipText();
        return Refused();
    }
    // The owner is left waiting for the next request for a piece, which does not come.
    read->result.tooBig = std::max(seen, kLargestText + 1);
    read->data = ClipText();
    return Finish();
}

bool X11Clipboard::Refused() {
    read->lastProgress = Clock::now();
    return AskNext();
}

bool X11Clipboard::Finish() {
    read->result.ListFormats(read->targets);
    snapshot = std::move(read->result);
    snapshotOwner = read->owner;
    read.reset();
    return true;
}

bool X11Clipboard::OnSelectionNotify(const xcb_selection_notify_event_t& notify) {
    if (!read || read->incremental || read->reply || notify.requestor != x.window ||
        notify.selection != x.atoms.clipboard || notify.target != read->target) {
        return false;  // the answer to a request given up on
    }
    if (notify.property == XCB_NONE) {
        return Refused();
    }
    if (notify.property != read->property) {
        return false;
    }
    FetchProperty(true);
    return false;
}

void X11Clipboard::FetchProperty(bool answer) {
    // Deleting the property as it is read asks an incremental owner for its next piece.
    // The reply may be megabytes: it is taken once it has come, not waited for.
    read->reply = xcb_get_property(x.conn, 1, x.window, read->property, XCB_GET_PROPERTY_TYPE_ANY,
                                   0, kWholeProperty)
                      .sequence;
    read->replyIsAnswer = answer;
    x.Flush();
}

bool X11Clipboard::PollReply(bool& announce) {
    if (!read || !read->reply) {
        return false;
    }
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(x.conn, *read->reply, &reply, &error) == 0) {
        return false;
    }
    std::free(error);
    read->reply.reset();
    announce = OnProperty(
        ReplyPtr<xcb_get_property_reply_t>(static_cast<xcb_get_property_reply_t*>(reply)));
    return true;
}

bool X11Clipboard::OnProperty(ReplyPtr<xcb_get_property_reply_t> reply) {
    read->lastProgress = Clock::now();
    std::optional<PropertyValue> value;
    if (reply) {
        value = PropertyValue{reply->type, Bytes(reply.get()), reply->bytes_after};
    }
    const ReplyMeaning meaning = MeaningOfReply(read->replyIsAnswer, value ? &*value : nullptr,
                                                x.atoms.incr, read->data.Size());
    switch (meaning.kind) {
        case ReplyMeaning::Kind::Refused:
            return Refused();
        case ReplyMeaning::Kind::TooBig:
            return TooBig(meaning.size);
        case ReplyMeaning::Kind::Whole: {
            // The reply's own buffer becomes the text: nothing is copied.
            std::shared_ptr<const void> keep(
                reply.release(), [](const void* p) { std::free(const_cast<void*>(p)); });
            return Answered(value->type, std::move(keep), value->bytes);
        }
        case ReplyMeaning::Kind::Announced:
            read->incremental = true;
            // Taking room for what is announced at once spares the copies of a growing buffer.
            read->data.Reserve(meaning.size);
            return false;
        case ReplyMeaning::Kind::Piece:
            read->type = value->type;
            read->data.Append(value->bytes);
            return false;
        case ReplyMeaning::Kind::End: {
            read->incremental = false;
            auto data = std::make_shared<const ClipText>(std::move(read->data));
            const std::string_view whole = data->View();
            return Answered(read->type, std::move(data), whole);
        }
        case ReplyMeaning::Kind::Nothing:
            return false;
    }
    return false;
}

bool X11Clipboard::GiveUpStalled(Clock::time_point now) {
    if (!read || now - read->lastProgress < stallLimit) {
        return false;
    }
    if (read->incremental) {
        xcb_delete_property(x.conn, x.window, read->property);
        x.Flush();
    }
    ClipboardSnapshot failed;
    failed.failed = true;
    snapshot = std::move(failed);
    snapshotOwner = read->owner;
    read.reset();
    return true;
}

// ---- Outliving the owner ------------------------------------------------------------------------

bool X11Clipboard::ManagerRuns() {
    const xcb_atom_t manager = x.Intern("CLIPBOARD_MANAGER");
    ReplyPtr<xcb_get_selection_owner_reply_t> keeper(
        xcb_get_selection_owner_reply(x.conn, xcb_get_selection_owner(x.conn, manager), nullptr));
    return keeper && keeper->owner != XCB_NONE && keeper->owner != x.window;
}

void X11Clipboard::TakeOver(xcb_timestamp_t time) {
    // Only a text read whole from the owner that left: not a file list, not a secret (never
    // read), not an offer still being read or given up.
    if (read || snapshotOwner != owner || owner == x.window || snapshot.failed || !snapshot.text ||
        snapshot.files) {
        return;
    }
    if (ManagerRuns()) {
        return;  // keeping the clipboard is the manager's business
    }
    owning = true;
    ownedText = snapshot.text;
    ++silentTakeOvers;
    // The time of the owner's leaving: a program that took the selection since then keeps
    // it, and the server ignores this request.
    TakeSelection(time);
    if (owning) {
        snapshotOwner = x.window;
    } else {
        --silentTakeOvers;
    }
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
    // The text itself is shared with the transfers, not copied for each paste.
    std::shared_ptr<const void> keep;
    std::string_view data;
    xcb_atom_t type = target;
    if (target == x.atoms.utf8String || target == x.atoms.textPlainUtf8 ||
        target == x.atoms.textPlain || target == x.atoms.text) {
        auto text = std::make_shared<const SharedText>(*ownedText);
        data = text->Utf8Bytes();
        keep = std::move(text);
        if (target == x.atoms.text) {
            type = x.atoms.utf8String;
        }
    } else if (target == XCB_ATOM_STRING) {
        auto latin1 = std::make_shared<const std::string>(Utf8ToLatin1(ownedText->Utf8Bytes()));
        data = *latin1;
        keep = std::move(latin1);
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
    transfers.push_back({requestor, property, type, std::move(keep), data, 0, Clock::now()});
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
            bool announce = false;
            HandleEvent(*event, announce);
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
    const size_t length = std::min(kChunkBytes, it->bytes.size() - it->offset);
    xcb_change_property(x.conn, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                        static_cast<uint32_t>(length), it->bytes.data() + it->offset);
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

bool X11Clipboard::HandleEvent(const xcb_generic_event_t& event, bool& announce) {
    const uint8_t type = event.response_type & 0x7F;
    if (x.xfixesFirstEvent != 0 && type == x.xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        if (notify.selection != x.atoms.clipboard) {
            return true;
        }
        if (notify.subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER) {
            // The owner went away (its window or its connection), and the selection with
            // it. Nothing the program should hear of: a text it read is kept on the
            // clipboard, and anything else leaves the clipboard as the program last saw it.
            TakeOver(notify.timestamp);
            if (!owning) {
                owner = XCB_NONE;
                read.reset();
            }
            return true;
        }
        owner = notify.owner;
        if (owner == x.window) {
            if (silentTakeOvers > 0) {
                --silentTakeOvers;
                return true;
            }
            read.reset();
            snapshot = ClipboardSnapshot::Own(owning ? ownedText : std::nullopt);
            snapshotOwner = x.window;
            announce = true;
            return true;
        }
        // Whether the program lost the selection is told by the SelectionClear the server
        // sends it: this notice may predate the program's own latest write.
        if (owner == XCB_NONE) {
            read.reset();
            snapshot = {};
            snapshotOwner = XCB_NONE;
            announce = true;
            return true;
        }
        // A newer owner supersedes an offer still being read.
        ++offersSeen;
        StartRead(owner);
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
        case XCB_SELECTION_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            if (notify.requestor != x.window) {
                return false;
            }
            announce = OnSelectionNotify(notify);
            return true;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (notify.window != x.window) {
                return ContinueTransfer(notify);
            }
            if (!read || notify.atom != read->property || notify.state != XCB_PROPERTY_NEW_VALUE) {
                return true;
            }
            if (read->reply) {
                // The reply to the last read is ahead of this event in the stream: it has
                // come whole.
                ReplyPtr<xcb_get_property_reply_t> reply(
                    xcb_get_property_reply(x.conn, {*read->reply}, nullptr));
                read->reply.reset();
                announce = OnProperty(std::move(reply));
            }
            if (read && read->incremental) {
                FetchProperty(false);
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace kestrio::x11
