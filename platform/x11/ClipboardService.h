// What the desktop's clipboard calls need of a clipboard: the X CLIPBOARD selection, or in
// a Wayland session the compositor's own clipboard. Each reads a new owner's offer from the
// event loop into a snapshot and announces the change only once the snapshot is whole; the
// reader's calls, which both share, read the last announced snapshot and never wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/Platform.h"

namespace kestrio::x11 {

// What the reader sees: the last offer read whole.
struct ClipboardSnapshot {
    bool failed = false;  // the owner was given up: the clipboard does not open
    std::vector<uint32_t> formats;
    std::optional<SharedText> text;  // UTF-8, shared with the program and the transfers
    // A text above the limit (kLargestText) was offered and not taken: the bytes seen when
    // reading stopped.
    size_t tooBig = 0;
    std::optional<std::vector<std::string>> files;

    // The snapshot of the program's own text, if it has one.
    static ClipboardSnapshot Own(const std::optional<SharedText>& text);
    // Once the offer is read: its formats, from the targets (MIME types or X target names)
    // it offered. Text and files only as read; the others by their number, to be listed.
    void ListFormats(const std::vector<std::string>& offered);
};

class ClipboardService {
public:
    virtual ~ClipboardService() = default;

    // `forReading`: the reader opens the last announced snapshot, and fails when its owner
    // was given up. Opening for writing succeeds unless the clipboard cannot be reached.
    bool Open(bool forReading);
    virtual bool Close() = 0;
    // The text, whole, as CF_TEXT; it is served from the same buffer where it is UTF-8.
    virtual bool SetData(uint32_t format, SharedText text) = 0;

    bool Empty();
    bool IsFormatAvailable(uint32_t format);
    ClipboardHandle GetData(uint32_t format);
    // The size of the text as offered, with a terminating zero as the other desktop counts
    // it; for a text above the limit, the bytes seen when reading stopped.
    size_t Size(ClipboardHandle handle);
    // The snapshot's text itself, shared: the reader keeps the buffer it was read into.
    // Nothing for a text above the limit, which is not kept.
    std::optional<SharedText> Lock(ClipboardHandle handle);
    uint32_t FileCount(ClipboardHandle handle);
    std::u16string FileName(ClipboardHandle handle, uint32_t index, uint32_t capacity);
    uint32_t NextFormat(uint32_t format);
    bool IsOpen() const { return open; }

protected:
    // Ends a Close: what the writer put or emptied is done with.
    void Closed();

    // Changed only from the event loop, never while the reader has the clipboard open.
    ClipboardSnapshot snapshot;
    bool open = false;
    bool emptied = false;
    std::optional<SharedText> pendingText;  // set since the clipboard was opened for writing
    // The program cannot see this clipboard at all (a compositor that shows it to no program
    // without the focus, a connection lost): it opens neither for reading nor for writing,
    // so nothing is put over what the program cannot read.
    bool unreachable = false;
};

}  // namespace kestrio::x11
