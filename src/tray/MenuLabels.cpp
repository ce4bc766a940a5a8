/*
 * Builds the menu and balloon strings from values passed in, keeping no state between calls. Both
 * menu labels put a numbered prefix before a cut of the entry's text and then clean the whole
 * line; the history label takes its prefix from the balloon text, so the two agree.
 */
#include "tray/MenuLabels.h"

#include "shell/Text.h"

namespace kestrio {

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

}  // namespace

std::u16string CutText(std::u16string_view text, size_t count) {
    if (text.size() <= count) {
        return std::u16string(text);
    }
    // Half a character would show as a replacement mark; leave the whole pair out instead.
    if (count > 0 && IsHighSurrogate(text[count - 1])) {
        // With a count of 32 and a high surrogate at index 31, 31 units remain; the test for a
        // count above 0 keeps the index from wrapping.
        --count;
    }
    return std::u16string(text.substr(0, count));
}

std::u16string CleanMenuLabel(std::u16string_view label) {
    std::u16string out;
    out.reserve(label.size());
    for (char16_t c : label) {
        switch (c) {
            case u'\n':
                out += u'|';
                break;
            case u'\r':
                break;
            case u'\t':
                // Tabs can push the result past the reserved size and the 32-character cut: 32
                // tabs become 128 spaces.
                out += u"    ";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::u16string HistoryMenuLabel(int32_t serial, const std::optional<std::u16string>& time,
                                std::u16string_view text) {
    // The text is cut before it is cleaned, so a CR LF pair counts as two of the 32.
    std::u16string label = HistoryBalloonText(serial, time) + u" ";
    label += CutText(text, kMenuTextChars);
    return CleanMenuLabel(label);
}

std::u16string TemplateMenuLabel(int32_t index, std::u16string_view text) {
    std::u16string label = Format16("%02d: ", index);
    label += CutText(text, kMenuTextChars);
    return CleanMenuLabel(label);
}

std::u16string HistoryBalloonText(int32_t serial, const std::optional<std::u16string>& time) {
    // Two digits are a minimum: 7 gives "07", 123 stays whole.
    std::u16string text = Format16("%02d [", serial);
    if (time) {
        text += *time;
    }
    text += u']';
    return text;
}

std::u16string TemplateBalloonText(int32_t group, int32_t index) {
    // The leading blank lets groups 1 to 3 index directly, so group 2, index 5 gives "G05".
    static constexpr char kGroupLetters[] = " RGB";
    const char letter = group >= 1 && group <= 3 ? kGroupLetters[group] : '?';
    return Format16("%c%02d", letter, index);
}

}  // namespace kestrio
