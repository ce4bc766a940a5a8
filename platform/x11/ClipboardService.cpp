/*
 * Answers the clipboard reader's calls from one stored snapshot. A reader opens the clipboard,
 * asks which formats there are, takes a handle from GetData and passes it to Size and Lock for
 * text, or to FileCount and FileName for files. While the clipboard is not open, those calls
 * return zero, false or nothing. Open, Empty and Closed look after the flags and the pending text
 * of one opening.
 */
#include "ClipboardService.h"

#include <algorithm>

#include "ClipboardFormats.h"
#include "shell/Text.h"

namespace kestrio::x11 {
namespace {

// Plain numbers, not memory: they say which part of the snapshot a call means. Neither is 0, which
// GetData returns for no data.
constexpr ClipboardHandle kTextHandle = 0x7E01;
constexpr ClipboardHandle kFilesHandle = 0x7E02;

}  // namespace

ClipboardSnapshot ClipboardSnapshot::Own(const std::optional<SharedText>& text) {
    ClipboardSnapshot own;
    if (text) {
        own.text = *text;
        own.formats = {Cf::Text, Cf::UnicodeText};
    }
    return own;
}

void ClipboardSnapshot::ListFormats(const std::vector<std::string>& offered) {
    for (const std::string& target : offered) {
        const uint32_t format = FormatNumberOfTarget(target);
        // Only what was read is offered: text beside a file list is not.
        if (format == 0 || format == Cf::Text || format == Cf::HDrop ||
            std::find(formats.begin(), formats.end(), format) != formats.end()) {
            continue;
        }
        formats.push_back(format);
    }
    // Put in front, so NextFormat(0) answers with files or text first; files win when both were
    // read.
    if (files) {
        formats.insert(formats.begin(), Cf::HDrop);
    } else if (text || tooBig > 0) {
        // The other desktop lists its 16-bit text beside the 8-bit one.
        formats.insert(formats.begin(), {Cf::Text, Cf::UnicodeText});
    }
}

bool ClipboardService::Open(bool forReading) {
    // A failed owner stops readers only; a writer may still replace its offer.
    if (open || unreachable || (forReading && snapshot.failed)) {
        return false;
    }
    open = true;
    emptied = false;
    pendingText.reset();
    return true;
}

void ClipboardService::Closed() {
    open = false;
    emptied = false;
    pendingText.reset();
}

bool ClipboardService::Empty() {
    if (!open) {
        return false;
    }
    // The snapshot stays as it is; only text set earlier in this opening is dropped.
    emptied = true;
    pendingText.reset();
    return true;
}

bool ClipboardService::IsFormatAvailable(uint32_t format) {
    if (!open) {
        return false;
    }
    if (format == Cf::Text || format == Cf::UnicodeText) {
        return snapshot.text.has_value() || snapshot.tooBig > 0;
    }
    if (format == Cf::HDrop) {
        return snapshot.files.has_value();
    }
    return std::find(snapshot.formats.begin(), snapshot.formats.end(), format) !=
           snapshot.formats.end();
}

ClipboardHandle ClipboardService::GetData(uint32_t format) {
    if (!open) {
        return 0;
    }
    if (format == Cf::Text && (snapshot.text || snapshot.tooBig > 0)) {
        return kTextHandle;
    }
    if (format == Cf::HDrop && snapshot.files) {
        return kFilesHandle;
    }
    return 0;
}

size_t ClipboardService::Size(ClipboardHandle handle) {
    if (!open || handle != kTextHandle) {
        return 0;
    }
    if (snapshot.tooBig > 0) {
        return snapshot.tooBig;
    }
    // One more than the text's bytes: ByteSize 5 gives 6, and an empty text gives 1, distinct from
    // the 0 for no text.
    return snapshot.text ? snapshot.text->ByteSize() + 1 : 0;
}

std::optional<SharedText> ClipboardService::Lock(ClipboardHandle handle) {
    if (!open || handle != kTextHandle || !snapshot.text) {
        return std::nullopt;
    }
    return snapshot.text;
}

uint32_t ClipboardService::FileCount(ClipboardHandle handle) {
    if (!open || handle != kFilesHandle || !snapshot.files) {
        return 0;
    }
    return static_cast<uint32_t>(snapshot.files->size());
}

std::u16string ClipboardService::FileName(ClipboardHandle handle, uint32_t index,
                                          uint32_t capacity) {
    if (!open || handle != kFilesHandle || !snapshot.files || index >= snapshot.files->size() ||
        capacity == 0) {
        return {};
    }
    std::u16string name = FromUtf8((*snapshot.files)[index]);
    // The capacity includes a terminating zero: 260 leaves 259 units. A capacity of 0 was turned
    // away above, as 0 - 1 would wrap to a huge unsigned number.
    if (name.size() > capacity - 1) {
        name.resize(capacity - 1);
    }
    return name;
}

uint32_t ClipboardService::NextFormat(uint32_t format) {
    if (!open) {
        return 0;
    }
    const auto& formats = snapshot.formats;
    if (format == 0) {
        return formats.empty() ? 0 : formats.front();
    }
    // The place is found by value, so a number listed twice would send the walk back to its first
    // place.
    auto it = std::find(formats.begin(), formats.end(), format);
    if (it == formats.end() || ++it == formats.end()) {
        return 0;
    }
    return *it;
}

}  // namespace kestrio::x11
