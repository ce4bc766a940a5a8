// The program's clipboard on the X CLIPBOARD selection.
//
// X has no clipboard to open: a selection has an owner, and reading it is a conversation
// with that owner. Opening the clipboard for reading therefore asks the owner for its
// targets and its data at once, and an owner that does not start answering in time, or
// stalls in the middle of a transfer, counts as a clipboard held open elsewhere: the
// reader's retry path takes over and the program never waits long. Writing owns the
// selection and serves the text for as long as the program keeps it.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XConnection.h"
#include "shell/Platform.h"

namespace kestrio::x11 {

class X11Clipboard {
public:
    explicit X11Clipboard(XConnection& x);

    // `readNow`: fetch the owner's text (or file list) before reporting the clipboard open,
    // so that a silent owner makes the open fail. Without it the data is fetched when it
    // is first asked for.
    bool Open(bool readNow);
    bool Close();
    bool Empty();
    bool IsFormatAvailable(uint32_t format);
    ClipboardHandle GetData(uint32_t format);
    const char* Lock(ClipboardHandle handle);
    uint32_t FileCount(ClipboardHandle handle);
    std::u16string FileName(ClipboardHandle handle, uint32_t index, uint32_t capacity);
    uint32_t NextFormat(uint32_t format);
    bool SetData(uint32_t format, std::string block);

    // Handles the connection's selection events; true when the event was one of them.
    // `changed` becomes true when the selection got a new owner (ourselves included).
    bool HandleEvent(const xcb_generic_event_t& event, bool& changed);

    // Offers the text the program owns to a clipboard manager, if one runs, so that it
    // outlives the program; waits at most `limit` for the manager to take it.
    void HandOver(std::chrono::milliseconds limit);

    bool IsOpen() const { return open; }
    bool Owning() const { return owning; }
    xcb_window_t Owner() const { return owner; }

    // How long an owner may take to start answering, and to send the next piece of an
    // incremental transfer; and how long one read may take in all.
    std::chrono::milliseconds answerTimeout{250};
    std::chrono::milliseconds stallTimeout{250};
    std::chrono::milliseconds totalTimeout{800};

private:
    enum class Fetch { Ok, Refused, TimedOut };
    struct Block {
        std::string text;                   // CF_TEXT: UTF-8 with its terminating zero
        std::vector<std::u16string> files;  // CF_HDROP
    };
    struct Snapshot {
        bool taken = false;
        bool targetsKnown = false;
        std::vector<std::string> targets;
        bool textFetched = false;
        std::optional<std::string> text;  // UTF-8
        bool filesFetched = false;
        std::optional<std::vector<std::string>> files;
        std::vector<uint32_t> formats;
    };
    struct OutgoingTransfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        std::string data;
        size_t offset = 0;
        Clock::time_point lastActivity;
    };

    bool TakeSnapshot(Clock::time_point deadline);
    bool EnsureText(Clock::time_point deadline);
    bool EnsureFiles(Clock::time_point deadline);
    bool HasTarget(std::string_view name) const;
    Fetch Convert(xcb_atom_t target, std::string& data, xcb_atom_t& type,
                  Clock::time_point deadline);
    void Serve(const xcb_selection_request_event_t& request);
    // Puts one target into a property of the requestor; false when it cannot be given.
    bool ConvertInto(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                     bool incremental);
    bool ContinueTransfer(const xcb_property_notify_event_t& notify);
    void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property);
    std::vector<xcb_atom_t> OfferedTargets() const;

    XConnection& x;
    xcb_window_t owner = XCB_NONE;
    bool open = false;
    bool emptied = false;
    std::optional<std::string> pendingText;
    Snapshot snapshot;
    std::vector<std::unique_ptr<Block>> blocks;
    bool owning = false;
    std::optional<std::string> ownedText;
    xcb_timestamp_t ownedSince = 0;
    unsigned propertyIndex = 0;
    std::vector<OutgoingTransfer> transfers;
};

}  // namespace kestrio::x11
