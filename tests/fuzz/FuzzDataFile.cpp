// Feeds arbitrary bytes to the data-file reader. Besides crashes and undefined behaviour it
// checks that whatever was read, written out again, reads back the same: the settings
// exactly, and each text whole or, when it no longer fits its line, as its beginning.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "settings/DataFileCodec.h"
#include "shell/Text.h"

using namespace kestrio;

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const DataFileHeader defaults;
    const ParsedDataFile parsed = ParseDataFile(bytes, defaults);

    std::map<std::pair<int32_t, int32_t>, std::u16string> slots;
    for (const DataFileEntry& entry : parsed.entries) {
        Check(entry.group >= 0 && entry.group < 4 && entry.index >= 0);
        Check(entry.index < ClampCapacity(parsed.header.textNum[static_cast<size_t>(entry.group)]));
        // A line longer than the entry buffer is read whole, and says so.
        Check(entry.overLong == (EntryTextLength(entry.bytes) > kEntryTextMaxBytes));
        slots[{entry.group, entry.index}] = DecodeText(FromUtf8(WithoutLineBreaks(entry.bytes)));
    }

    const CodePageEncoder utf8 = [](const std::u16string& text) { return ToUtf8(text); };
    std::vector<DataFileEntry> entries;
    for (const auto& [slot, text] : slots) {
        if (!text.empty()) {
            entries.push_back({slot.first, slot.second, EncodeEntryText(text, utf8)});
        }
    }
    const std::string written = FormatDataFile(parsed.header, entries);
    const ParsedDataFile reread = ParseDataFile(written, defaults);
    Check(reread.header == parsed.header);
    Check(reread.textNumRead);
    Check(reread.entries.size() == entries.size());
    size_t i = 0;
    for (const auto& [slot, text] : slots) {
        if (text.empty()) {
            continue;
        }
        const DataFileEntry& back = reread.entries[i++];
        Check(back.group == slot.first && back.index == slot.second && !back.overLong);
        const std::u16string decoded = DecodeText(FromUtf8(WithoutLineBreaks(back.bytes)));
        Check(decoded.size() <= text.size() && text.compare(0, decoded.size(), decoded) == 0);
        if (ToUtf8(EscapeText(text)).size() <= kEntryTextMaxBytes) {
            Check(decoded == text);
        }
    }
    return 0;
}
