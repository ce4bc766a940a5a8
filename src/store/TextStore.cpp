// The text store: the history ring of captures and the three template groups.
#include <algorithm>
#include <utility>

#include "app/KestrioDlg.h"
#include "store/HistoryRing.h"

namespace kestrio {

namespace {

// The entry at a group's cursor, or nullptr when the group or the cursor is out of range.
const SharedText* EntryAt(const std::array<std::vector<SharedText>, kGroupCount>& texts,
                          const std::array<int32_t, kGroupCount>& cursors, int32_t group) {
    if (group < 0 || group >= kGroupCount) {
        return nullptr;
    }
    const auto& entries = texts[static_cast<size_t>(group)];
    const int32_t index = cursors[static_cast<size_t>(group)];
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) {
        return nullptr;
    }
    return &entries[static_cast<size_t>(index)];
}

}  // namespace

void CKestrioDlg::FileCapture(SharedText text) {
    histSerial = histSerial + 1;
    histNewest = histNewest + 1;
    if (histNewest >= histCount && histCount < textNum[0]) {
        histCount = histCount + 1;
    }
    if (histNewest >= histCount) {
        histNewest = histNewest - histCount;
    }
    texts[0][static_cast<size_t>(histNewest)] = std::move(text);
    histTimes[static_cast<size_t>(histNewest)] = platform.Now();
}

bool CKestrioDlg::SameAsDisplay(const SharedText& text) const {
    const SharedText* current = EntryAt(texts, curIndex, curGroup);
    return current != nullptr && *current == text;
}

bool CKestrioDlg::SameAsNewest(const SharedText& text) const {
    if (histNewest < 0 || static_cast<size_t>(histNewest) >= texts[0].size()) {
        return false;
    }
    return texts[0][static_cast<size_t>(histNewest)] == text;
}

SharedText* CKestrioDlg::CurrentEntry() {
    return const_cast<SharedText*>(EntryAt(texts, curIndex, curGroup));
}

void CKestrioDlg::ResizeTextStores(std::array<int32_t, kGroupCount>& requested) {
    for (size_t g = 0; g < static_cast<size_t>(kGroupCount); ++g) {
        if (requested[g] == textNum[g]) {
            continue;
        }
        requested[g] = std::clamp(requested[g], 1, kMaxTextNum);
        const int32_t capacity = requested[g];
        if (capacity == textNum[g]) {
            continue;
        }
        if (g == 0) {
            // Copying slot i to slot i would break the rule that serial n lives in slot
            // n mod capacity, on which the menu, the list and the balloon rely; the ring is
            // rebuilt around its newest entries instead.
            ring::HistoryRing history{std::move(texts[0]), std::move(histTimes), histNewest,
                                      histCount,           histSerial,           curIndex[0]};
            history = ring::ResizeHistory(std::move(history), capacity);
            texts[0] = std::move(history.texts);
            histTimes = std::move(history.times);
            histNewest = history.newest;
            histCount = history.count;
            histSerial = history.serial;
            curIndex[0] = history.cursor;
        } else {
            std::vector<SharedText> resized(static_cast<size_t>(capacity));
            const size_t kept = std::min(resized.size(), texts[g].size());
            for (size_t i = 0; i < kept; ++i) {
                resized[i] = std::move(texts[g][i]);
            }
            texts[g] = std::move(resized);
            // A cursor past the new end goes to the last entry, the one nearest to where
            // the user was, rather than jumping back to the first.
            curIndex[g] = std::clamp(curIndex[g], 0, capacity - 1);
        }
        textNum[g] = capacity;
    }
}

}  // namespace kestrio
