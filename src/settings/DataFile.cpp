// The data file "Kestrio.dat": settings, the window's rectangle and the template texts.
#include <algorithm>

#include "app/KestrioDlg.h"
#include "settings/DataFileCodec.h"
#include "shell/Text.h"
#include "tray/MenuLabels.h"

namespace kestrio {

namespace {

constexpr std::u16string_view kCanNotOpenMessage = u"Can not open file <Kestrio.dat>";

DataFileHeader HeaderOf(const CKestrioDlg& dlg) {
    return DataFileHeader{dlg.windowRect, dlg.settings, dlg.textNum};
}

}  // namespace

// Texts cross into the file through the platform's 8-bit code page both ways (UTF-8 on
// Linux), so the file is always read with the code page it was written with.
bool CKestrioDlg::SaveDataFile() {
    if (dataFileState == DataFileState::NotRead) {
        // Before start-up has read the file, memory holds only the defaults.
        return false;
    }
    if (dataFileState == DataFileState::Unreadable) {
        // The file on disk holds what memory does not: it stays as it is, and the user is
        // told, as for a file that cannot be opened for writing.
        ShowMessage(std::u16string(kCanNotOpenMessage));
        return false;
    }
    windowPlacement = platform.GetWindowPlacement(m_hWnd);

    std::vector<DataFileEntry> entries;
    const CodePageEncoder encode = [this](const std::u16string& text) {
        return platform.WideCharToMultiByte(text);
    };
    for (int32_t group = 1; group < kGroupCount; ++group) {
        const auto& slots = texts[static_cast<size_t>(group)];
        const size_t count = std::min(slots.size(), static_cast<size_t>(textNum[group]));
        for (size_t index = 0; index < count; ++index) {
            if (slots[index].empty()) {
                continue;
            }
            entries.push_back(DataFileEntry{group, static_cast<int32_t>(index),
                                            EncodeEntryText(slots[index].ToU16(), encode)});
        }
    }

    // The new content replaces the old file in one step once it is wholly written, so a
    // full disk or a crash half-way leaves the previous file as it was instead of a
    // truncated one. A failed write is reported like a failed open: either way the file
    // on disk does not hold what is in memory.
    if (!platform.ReplaceFile(kDataFileName, FormatDataFile(HeaderOf(*this), entries))) {
        ShowMessage(std::u16string(kCanNotOpenMessage));
        return false;
    }
    return true;
}

bool CKestrioDlg::LoadDataFile() {
    windowPlacement = platform.GetWindowPlacement(m_hWnd);
    const std::optional<std::string> bytes = platform.ReadFile(kDataFileName);
    if (!bytes) {
        dataFileState =
            platform.FileExists(kDataFileName) ? DataFileState::Unreadable : DataFileState::Read;
        return false;
    }
    dataFileState = DataFileState::Read;
    const ParsedDataFile parsed = ParseDataFile(*bytes, HeaderOf(*this));
    const DataFileHeader& header = parsed.header;

    windowRect = header.windowRect;
    platform.SetWindowPlacement(m_hWnd, windowPlacement);

    settings = header.settings;
    if (parsed.textNumRead) {
        std::array<int32_t, kGroupCount> requested = header.textNum;
        ResizeTextStores(requested);
    }

    std::u16string overLong;
    for (const DataFileEntry& entry : parsed.entries) {
        auto& slots = texts[static_cast<size_t>(entry.group)];
        // The reader bounded the index by the clamped capacities; the store is the judge.
        if (entry.index < 0 || static_cast<size_t>(entry.index) >= slots.size()) {
            continue;
        }
        slots[static_cast<size_t>(entry.index)] =
            DecodeText(platform.MultiByteToWideChar(WithoutLineBreaks(entry.bytes)));
        if (entry.overLong && entry.group > 0) {
            overLong +=
                (overLong.empty() ? u"" : u", ") + TemplateBalloonText(entry.group, entry.index);
        }
    }
    if (!overLong.empty()) {
        // Kestrio never writes such a line; an older version or a hand may have. The text
        // is kept whole in memory, and the user learns, before any save, that the file
        // will keep only what fits, while there is time to copy the rest elsewhere.
        static_assert(kEntryTextMaxBytes == 8191, "the message names the limit");
        ShowMessage(u"Longer than the 8191 bytes a template may take in <Kestrio.dat>: " +
                    overLong +
                    u". Kept whole until Kestrio ends, but saved cut to what fits: shorten it, "
                    u"or copy it elsewhere.");
    }
    return true;
}

}  // namespace kestrio
