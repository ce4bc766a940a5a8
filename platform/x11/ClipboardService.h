// What the desktop's clipboard calls need of a clipboard: the X CLIPBOARD selection, or in
// a Wayland session the compositor's own clipboard. Each reads a new owner's offer from the
// event loop into a snapshot and announces the change only once the snapshot is whole; the
// reader's calls read the last announced snapshot and never wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/Platform.h"

namespace kestrio::x11 {

class ClipboardService {
public:
    virtual ~ClipboardService() = default;

    // `forReading`: the reader opens the last announced snapshot, and fails when its owner
    // was given up. Opening for writing always succeeds.
    virtual bool Open(bool forReading) = 0;
    virtual bool Close() = 0;
    virtual bool Empty() = 0;
    virtual bool IsFormatAvailable(uint32_t format) = 0;
    virtual ClipboardHandle GetData(uint32_t format) = 0;
    // The size of the text as offered, with a terminating zero as the other desktop counts
    // it; for a text above the limit (kLargestText), the bytes seen when reading stopped.
    virtual size_t Size(ClipboardHandle handle) = 0;
    // The snapshot's text itself, shared: the reader keeps the buffer it was read into.
    // Nothing for a text above the limit, which is not kept.
    virtual std::optional<SharedText> Lock(ClipboardHandle handle) = 0;
    virtual uint32_t FileCount(ClipboardHandle handle) = 0;
    virtual std::u16string FileName(ClipboardHandle handle, uint32_t index, uint32_t capacity) = 0;
    virtual uint32_t NextFormat(uint32_t format) = 0;
    // The text, whole, as CF_TEXT; it is served from the same buffer where it is UTF-8.
    virtual bool SetData(uint32_t format, SharedText text) = 0;
    virtual bool IsOpen() const = 0;
};

}  // namespace kestrio::x11
