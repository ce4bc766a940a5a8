/*
 * Set builds the form the control shows and records in expanded where a lone break grew by one
 * unit. Changed compares that form with what the control holds now and maps the differing span
 * back onto the text through expanded. Until the first change only original and originalShown
 * carry the state; MakeOwn then copies them into text and shown, which carry it until the next
 * Set. Changed hands its result back unstored, so a refused change can be dropped, and Accept puts
 * it in force.
 */
#include "EditDisplay.h"

#include <algorithm>

namespace kestrio::win32 {

namespace {

constexpr char16_t kShownNul = 0x2400;  // SYMBOL FOR NULL

// The limit must not exceed either length, since nothing else bounds the indexing here or in
// CommonSuffix.
size_t CommonPrefix(std::u16string_view a, std::u16string_view b, size_t limit) {
    size_t n = 0;
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

size_t CommonSuffix(std::u16string_view a, std::u16string_view b, size_t limit) {
    size_t n = 0;
    while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) {
        ++n;
    }
    return n;
}

}  // namespace

std::optional<std::u16string> EditDisplay::Set(const SharedText& set) {
    original = set;
    edited = false;
    text.clear();
    shown.clear();
    expanded.clear();
    originalShown.clear();
    const std::u16string copy =
        set.encoding() == SharedText::Encoding::Utf16 ? std::u16string() : set.ToU16();
    const std::u16string_view units = copy.empty() ? set.Utf16Units() : copy;
    bool plain = true;
    for (size_t i = 0; i < units.size() && plain; ++i) {
        const char16_t c = units[i];
        if (c == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') {
            ++i;
        } else if (c == u'\r' || c == u'\n' || c == u'\0') {
            plain = false;
        }
    }
    // originalShown stays empty here, which Shown and MakeOwn take to mean that no separate form
    // exists.
    if (plain) {
        return std::nullopt;
    }
    originalShown.reserve(units.size() + 16);
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') {
            originalShown += u"\r\n";
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            // The size before appending is the index of the CR: a, LF, b becomes a, CR, LF, b with
            // 1 recorded.
            expanded.push_back(originalShown.size());
            originalShown += u"\r\n";
        } else {
            // One unit replaces one unit, so a NUL shifts no positions and needs no entry in
            // expanded.
            originalShown += c == u'\0' ? kShownNul : c;
        }
    }
    return originalShown;
}

std::u16string_view EditDisplay::Shown() const {
    if (edited) {
        return shown;
    }
    return originalShown.empty() ? original.Utf16Units() : std::u16string_view(originalShown);
}

void EditDisplay::MakeOwn() {
    if (edited) {
        return;
    }
    text = original.ToU16();
    shown = originalShown.empty() ? text : originalShown;
    edited = true;
}

EditDisplay::Change EditDisplay::Changed(std::u16string_view now, size_t caret) {
    MakeOwn();
    const std::u16string_view was = shown;
    // The change is the span between what both hold alike at the start and at the end.
    // Where that is ambiguous (a character typed beside the same character) the caret,
    // which stands at the end of what was typed or at a deletion, decides.
    size_t prefix = 0;
    size_t suffix = 0;
    bool placed = false;
    if (caret <= now.size()) {
        const size_t after = now.size() - caret;
        // Typing a at the front of aa gives aaa with the caret at 1: the two units after it match,
        // so suffix is 2, and the prefix limit of 0 keeps the two from overlapping.
        if (after <= was.size() && was.substr(was.size() - after) == now.substr(caret)) {
            suffix = after;
            prefix = CommonPrefix(was, now, std::min(caret, was.size() - suffix));
            placed = true;
        }
    }
    if (!placed) {
        const size_t shorter = std::min(was.size(), now.size());
        prefix = CommonPrefix(was, now, shorter);
        suffix = CommonSuffix(was, now, shorter - prefix);
    }
    size_t end = was.size() - suffix;
    size_t nowEnd = now.size() - suffix;
    // A line break the text holds as a lone CR or LF is replaced whole or not at all.
    auto inside = [this](size_t position) {
        // With a break recorded at 1, position 2 lies between its CR and LF, which has no
        // counterpart in the text.
        return position > 0 && std::binary_search(expanded.begin(), expanded.end(), position - 1);
    };
    if (inside(prefix)) {
        --prefix;
    }
    if (inside(end)) {
        // Both ends move past the LF they share, so the whole break falls within the replaced
        // span.
        ++end;
        ++nowEnd;
    }
    // Positions in the text: each expanded break before a position shows one more there.
    auto inText = [this](size_t position) {
        const auto before = std::lower_bound(expanded.begin(), expanded.end(), position - 1);
        return position - static_cast<size_t>(before - expanded.begin());
    };
    // Zero is handled apart because position - 1 would wrap and count every break. With a break at
    // 1, shown position 3 maps to 2 in the text.
    const size_t textStart = prefix == 0 ? 0 : inText(prefix);
    const size_t textEnd = end == 0 ? 0 : inText(end);

    Change change;
    change.text.reserve(text.size() - (textEnd - textStart) + (nowEnd - prefix));
    change.text.append(text, 0, textStart);
    change.text.append(now.substr(prefix, nowEnd - prefix));
    change.text.append(text, textEnd);
    change.shown = std::u16string(now);
    for (const size_t at : expanded) {
        if (at < prefix) {
            change.expanded.push_back(at);
        } else if (at >= end) {
            // Breaks behind the change move with the suffix: one unit typed at the front takes a
            // break from 1 to 2. Those within the replaced span are dropped, as their CR LF now
            // comes from the control.
            change.expanded.push_back(at - end + nowEnd);
        }
    }
    return change;
}

void EditDisplay::Accept(Change change) {
    MakeOwn();
    text = std::move(change.text);
    shown = std::move(change.shown);
    expanded = std::move(change.expanded);
}

}  // namespace kestrio::win32
