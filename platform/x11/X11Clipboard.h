// The program's clipboard on the X CLIPBOARD selection.
//
// X has no clipboard to open: a selection has an owner, and reading it is a conversation
// with that owner, which may be slow, send megabytes in pieces, or never answer. So the
// conversation runs from the event loop, one event at a time, and never inside a call of
// the program: when a new owner appears its targets and the data the program needs are
// fetched into a snapshot, and only once the snapshot is complete is the change announced.
// Opening the clipboard for reading then reads the last announced snapshot and never
// waits. An owner that stops answering for `stallLimit` is given up: its change is
// announced with a snapshot that does not open, which the reader takes for a clipboard
// held elsewhere.
//
// What is offered decides the snapshot: a file manager's file list wins over the text it
// offers beside it, and a text a password manager marks as secret is not read at all and
// not announced. The clipboard outlives its owner: when the owner of a text goes away, the
// program takes the selection and serves the same text, without announcing anything,
// unless a clipboard manager runs. Writing owns the selection and serves the text for as
// long as the program keeps it.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ClipboardService.h"
#include "XConnection.h"
#include "shell/Platform.h"

namespace kestrio::x11 {

// A text's bytes as they come in, kept with a terminating zero. A big text lives in pages of its
// own that grow by being remapped rather than copied: a transfer of many megabytes in pieces never
// copies what it already has, and room taken but not written costs no memory.
class ClipText {
public:
    ClipText() = default;
    explicit ClipText(std::string_view bytes);
    ~ClipText();
    ClipText(ClipText&& other) noexcept;
    ClipText& operator=(ClipText&& other) noexcept;
    ClipText(const ClipText&) = delete;
    ClipText& operator=(const ClipText&) = delete;

    void Reserve(size_t bytes);
    void Append(std::string_view bytes);
    void Clear() { size = 0; }
    // Drops the zero bytes that some owners send after a C string.
    void TrimZeros();
    std::string_view View() const { return {bytes ? bytes : "", size}; }
    const char* CStr() const;
    size_t Size() const { return size; }

private:
    void Release();

    char* bytes = nullptr;
    size_t size = 0;
    size_t capacity = 0;  // without the terminating zero
    bool mapped = false;  // the bytes are pages of their own, not a block of the heap
};

class X11Clipboard final : public ClipboardService {
public:
    explicit X11Clipboard(XConnection& x);

    bool Close() override;
    // The text is served from the same buffer (UTF-8; a UTF-16 text is written as UTF-8 once).
    bool SetData(uint32_t format, SharedText text) override;

    // Handles the connection's selection events; true when the event was one of them.
    // `announce` becomes true when a new snapshot is complete and the change should be
    // told to the viewer.
    bool HandleEvent(const xcb_generic_event_t& event, bool& announce);
    // Takes the reply of the property read in flight if it has come (without waiting);
    // `announce` as for HandleEvent. True when a reply was taken.
    bool PollReply(bool& announce);
    // Gives up a read whose owner made no progress for `stallLimit`; true when that
    // completes a (failed) snapshot to announce.
    bool GiveUpStalled(Clock::time_point now);
    // A read of a new owner's offer is under way.
    bool Reading() const { return read != nullptr; }
    // How many new owners other than the program itself have appeared.
    uint64_t OffersSeen() const { return offersSeen; }

    // Offers the text the program owns to a clipboard manager, if one runs, so that it
    // outlives the program; waits at most `limit` for the manager to take it.
    void HandOver(std::chrono::milliseconds limit);

    bool Owning() const { return owning; }
    xcb_window_t Owner() const { return owner; }

    // How long an owner may go without answering or sending the next piece before its
    // offer is given up.
    std::chrono::milliseconds stallLimit{5000};

private:
    enum class Step { Targets, Secret, Files, Text };
    // One conversation with one owner.
    struct Read {
        explicit Read(xcb_connection_t* conn) : conn(conn) {}
        ~Read() {
            if (reply) {
                xcb_discard_reply(conn, *reply);
            }
        }
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;

        xcb_connection_t* conn;
        xcb_window_t owner = XCB_NONE;
        Step step = Step::Targets;
        std::vector<std::string> targets;  // names, as offered
        bool targetsKnown = false;
        std::vector<std::string> pending;  // targets still to ask for in this step
        xcb_atom_t target = XCB_NONE;
        xcb_atom_t property = XCB_NONE;
        bool incremental = false;
        xcb_atom_t type = XCB_NONE;
        ClipText data;
        Clock::time_point lastProgress;
        ClipboardSnapshot result;
        // The property read in flight: its reply streams in while the loop runs on.
        std::optional<unsigned> reply;
        bool replyIsAnswer = false;  // the answer itself, not a piece of it
    };
    struct OutgoingTransfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        std::shared_ptr<const void> keep;  // what holds `bytes`
        std::string_view bytes;
        size_t offset = 0;
        Clock::time_point lastActivity;
    };

    // Reading.
    void StartRead(xcb_window_t newOwner);
    void Ask(const std::string& target);
    bool AskNext();
    // `bytes` lie in what `keep` holds, which the snapshot may keep as the text.
    bool Answered(xcb_atom_t type, std::shared_ptr<const void> keep, std::string_view bytes);
    // The offer is bigger than the program takes: reading stops here.
    bool TooBig(size_t seen);
    bool Refused();
    bool ReadTargets(std::string_view data);
    bool Finish();
    bool OnSelectionNotify(const xcb_selection_notify_event_t& notify);
    void FetchProperty(bool answer);
    bool OnProperty(ReplyPtr<xcb_get_property_reply_t> reply);

    // Outliving the owner.
    void TakeOver(xcb_timestamp_t time);
    bool ManagerRuns();

    // Serving.
    void Serve(const xcb_selection_request_event_t& request);
    // Puts one target into a property of the requestor; false when it cannot be given.
    bool ConvertInto(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                     bool incremental);
    bool ContinueTransfer(const xcb_property_notify_event_t& notify);
    void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property);
    std::vector<xcb_atom_t> OfferedTargets() const;
    void TakeSelection(xcb_timestamp_t time);

    XConnection& x;
    xcb_window_t owner = XCB_NONE;
    std::unique_ptr<Read> read;
    // The owner whose offer the snapshot holds (the program itself for its own text).
    xcb_window_t snapshotOwner = XCB_NONE;
    bool owning = false;
    std::optional<SharedText> ownedText;  // UTF-8
    xcb_timestamp_t ownedSince = 0;
    // Selections taken over from an owner that went away whose change notice is still to
    // come: those changes are the program's own business and not announced.
    int silentTakeOvers = 0;
    uint64_t offersSeen = 0;
    unsigned propertyIndex = 0;
    std::vector<OutgoingTransfer> transfers;
};

}  // namespace kestrio::x11
