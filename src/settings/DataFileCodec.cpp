/*
 * Converts settings and template texts to the data file's bytes and back, leaving file access and
 * the code page to the caller. For writing, EncodeEntryText prepares each text and FormatDataFile
 * sets the finished bytes behind the header lines. For reading, ParseDataFile moves one
 * PatternScanner through the bytes; its position is what links the steps, so patterns must be
 * scanned in the order the lines are written. Entry bytes come back still escaped, to be converted
 * to 16-bit text before DecodeText restores the characters.
 */
#include "settings/DataFileCodec.h"
#include "shell/Text.h"

#include <cstdio>
#include <limits>

namespace kestrio {

namespace {

// White space as the C locale's isspace sees it.
bool IsSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// UTF-16 stores a character beyond U+FFFF as a high half followed by a low half: U+1F600 is D83D
// DE00.
bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

// Only the run of CRs and LFs at the very end is left out, so "abc" with CR LF gives 3, while a CR
// in the middle still counts.
size_t EntryTextLength(std::string_view line) {
    size_t length = line.size();
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
        --length;
    }
    return length;
}

// The backslash has to be escaped too: otherwise a text that really holds a backslash and an n
// would come back from DecodeText as a line break.
std::u16string EscapeText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'\\') {
            out += u"\\\\";
        } else if (c == u'\n') {
            out += u"\\n";
        } else if (c == u'\r') {
            out += u"\\r";
        } else if (c == u'\0') {
            out += u"\\0";
        } else {
            out += c;
        }
    }
    return out;
}

std::string WithoutLineBreaks(std::string_view bytes) {
    std::string flat;
    flat.reserve(bytes.size());
    for (char c : bytes) {
        if (c != '\r' && c != '\n') {
            flat += c;
        }
    }
    return flat;
}

// Raw line breaks go first and the pairs are resolved afterwards, so the breaks that the pairs
// produce survive.
std::u16string DecodeText(std::u16string_view text) {
    std::u16string flat;
    flat.reserve(text.size());
    for (char16_t c : text) {
        if (c != u'\r' && c != u'\n') {
            flat += c;
        }
    }
    std::u16string out;
    out.reserve(flat.size());
    for (size_t i = 0; i < flat.size(); ++i) {
        // Both characters of a pair are consumed together, so backslash, backslash, n gives a
        // backslash and a plain n. A backslash at the very end has no partner and is copied.
        if (flat[i] == u'\\' && i + 1 < flat.size()) {
            const char16_t next = flat[i + 1];
            if (next == u'\\' || next == u'n' || next == u'r' || next == u'0') {
                out += next == u'\\' ? u'\\' : next == u'n' ? u'\n' : next == u'r' ? u'\r' : u'\0';
                ++i;
                continue;
            }
        }
        out += flat[i];
    }
    return out;
}

// The limit applies to converted bytes, not to 16-bit units: 3000 kana take 9000 bytes in UTF-8
// and are cut, but 6000 in Shift-JIS and stay whole.
std::string EncodeEntryText(std::u16string_view text, const CodePageEncoder& encode) {
    const std::u16string escaped = EscapeText(text);
    std::string bytes = encode(escaped);
    if (bytes.size() <= kEntryTextMaxBytes) {
        return bytes;
    }
    // Too long for the entry's buffer. Rather than drop the whole template, keep as much
    // of its beginning as fits: cut between whole characters, never inside a surrogate
    // pair, a multi-byte sequence of the code page or an escape pair, so that the line
    // reads back as exactly that beginning.
    std::string kept;
    size_t i = 0;
    while (i < escaped.size()) {
        size_t length = 1;
        if (escaped[i] == u'\\' && i + 1 < escaped.size()) {
            length = 2;  // EscapeText made every backslash the start of a pair
        } else if (IsHighSurrogate(escaped[i]) && i + 1 < escaped.size() &&
                   IsLowSurrogate(escaped[i + 1])) {
            length = 2;
        }
        // Converting piece by piece relies on a character's bytes not depending on its neighbours,
        // as in UTF-8.
        const std::string unit = encode(escaped.substr(i, length));
        // The first piece that does not fit ends the text, even if a later, shorter one would:
        // with 8190 bytes kept, a 3-byte character stops the loop. Skipping it instead would leave
        // a gap in the text.
        if (kept.size() + unit.size() > kEntryTextMaxBytes) {
            break;
        }
        kept += unit;
        i += length;
    }
    return kept;
}

size_t EntryTextSize(std::u16string_view text, const CodePageEncoder& encode) {
    return encode(EscapeText(text)).size();
}

// This is the same test as the early return in EncodeEntryText, so true means that a save writes
// the text uncut. Exactly 8191 bytes still fit.
bool FitsEntryLine(std::u16string_view text, const CodePageEncoder& encode) {
    return EntryTextSize(text, encode) <= kEntryTextMaxBytes;
}

// The literals must stay in step with the patterns in ParseDataFile, including the missing comma
// after the alphaMouse value, because a literal that differs stops the scan of its line.
std::string FormatDataFile(const DataFileHeader& header,
                           const std::vector<DataFileEntry>& entries) {
    const Settings& s = header.settings;
    std::string out;
    auto line = [&out](const char* format, auto... values) {
        // snprintf returns the length the full line would have had, so a line must stay shorter
        // than the buffer for the append to be valid. The header lines reach at most 73
        // characters, with 32-bit numbers at their longest. Entry texts can be far longer and are
        // therefore appended directly.
        char buffer[256];
        const int length = std::snprintf(buffer, sizeof buffer, format, values...);
        if (length > 0) {
            out.append(buffer, static_cast<size_t>(length));
        }
    };
    const Rect& r = header.windowRect;
    line("left:%d, top:%d, right:%d, bottom:%d\n", r.left, r.top, r.right, r.bottom);
    line("iconNotif:%d\n", s.iconNotif);
    line("alphaDefault:%d, alphaMouse:%d alphaActive:%d\n", s.alphaDefault, s.alphaMouse,
         s.alphaActive);
    line("ctrl:%d, shift:%d, alt:%d, win:%d\n", s.ctrl, s.shift, s.alt, s.win);
    // The codes are written as the unsigned words they are.
    line("hotKey:%X, %X, %X, %X, %X, %X\n", static_cast<unsigned>(s.hotKey[0]),
         static_cast<unsigned>(s.hotKey[1]), static_cast<unsigned>(s.hotKey[2]),
         static_cast<unsigned>(s.hotKey[3]), static_cast<unsigned>(s.hotKey[4]),
         static_cast<unsigned>(s.hotKey[5]));
    line("List:%d, %d\n", s.listAlpha, s.listHeight);
    const auto& n = header.textNum;
    line("textNum:%d, %d, %d, %d\n", n[0], n[1], n[2], n[3]);
    // The bytes are written as given and must already be escaped: a raw LF would end the entry
    // early, and the reader would scan the rest as another entry.
    for (const DataFileEntry& entry : entries) {
        line("%d:%d:", entry.group, entry.index);
        out += entry.bytes;
        out += '\n';
    }
    return out;
}

int32_t ClampCapacity(int32_t requested) {
    if (requested < kMinCapacity) {
        return kMinCapacity;
    }
    if (requested > kMaxCapacity) {
        return kMaxCapacity;
    }
    return requested;
}

// ---- The matcher -------------------------------------------------------------------------

void PatternScanner::SkipWhiteSpace() {
    while (position < input.size() && IsSpace(static_cast<unsigned char>(input[position]))) {
        ++position;
    }
}

// Returns false when no digit is found. The value is then untouched, but white space and a sign
// already passed stay consumed.
bool PatternScanner::ReadNumber(bool hex, int32_t& value) {
    SkipWhiteSpace();
    bool negative = false;
    if (position < input.size() && (input[position] == '+' || input[position] == '-')) {
        negative = input[position] == '-';
        ++position;
    }
    const int base = hex ? 16 : 10;
    // The prefix is skipped only when a hex digit follows it. In "0xg" the 0 is read as the number
    // and the scan stops at the x.
    if (hex && position + 1 < input.size() && input[position] == '0' &&
        (input[position + 1] == 'x' || input[position + 1] == 'X') && position + 2 < input.size() &&
        HexDigit(input[position + 2]) >= 0) {
        position += 2;
    }
    // Digits beyond the 32-bit range are all consumed; the value stops at the limit: the
    // signed limits for %d, the unsigned word's for %X (stored as its bit pattern).
    const uint64_t limit =
        hex ? std::numeric_limits<uint32_t>::max()
            : (negative ? uint64_t{1} << 31 : uint64_t{std::numeric_limits<int32_t>::max()});
    uint64_t magnitude = 0;
    bool any = false;
    while (position < input.size()) {
        const int digit = HexDigit(input[position]);
        if (digit < 0 || digit >= base) {
            break;
        }
        any = true;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Clamping after each digit also keeps the 64-bit arithmetic from overflowing, since the
        // next step is at most 4294967295 * 16 + 15.
        if (magnitude > limit) {
            magnitude = limit;
        }
        ++position;
    }
    if (!any) {
        return false;
    }
    if (hex) {
        // FFFFFFFF is stored as -1, and the unsigned cast in FormatDataFile writes it out as
        // FFFFFFFF again.
        uint32_t word = static_cast<uint32_t>(magnitude);
        if (negative) {
            word = 0u - word;
        }
        value = static_cast<int32_t>(word);
    } else {
        // The negation is done in 64 bits because 2147483648, the largest negative magnitude, does
        // not fit a positive int32_t.
        const int64_t signedValue =
            negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        value = static_cast<int32_t>(signedValue);
    }
    return true;
}

// Values are stored as they are converted, so a mismatch later in the pattern does not undo them,
// and the position stays where matching stopped. A mismatch before the first conversion returns 0,
// unlike the -1 for ended input.
int PatternScanner::Scan(std::string_view pattern, const std::vector<int32_t*>& targets) {
    int converted = 0;
    size_t target = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        const char c = pattern[p];
        // White space in a pattern matches any amount of it, even none, so a closing LF also
        // passes over CRs, blank lines and the next line's indent.
        if (IsSpace(static_cast<unsigned char>(c))) {
            SkipWhiteSpace();
            continue;
        }
        if (c == '%' && p + 1 < pattern.size() &&
            (pattern[p + 1] == 'd' || pattern[p + 1] == 'X')) {
            const bool hex = pattern[p + 1] == 'X';
            ++p;
            SkipWhiteSpace();
            if (AtEnd()) {
                return converted == 0 ? -1 : converted;
            }
            int32_t value = 0;
            if (!ReadNumber(hex, value)) {
                return converted;
            }
            if (target < targets.size() && targets[target] != nullptr) {
                *targets[target] = value;
            }
            ++target;
            ++converted;
            continue;
        }
        if (AtEnd()) {
            return converted == 0 ? -1 : converted;
        }
        if (input[position] != c) {
            return converted;
        }
        ++position;
    }
    return converted;
}

// The LF is consumed with the line, so the next scan starts on the following one. The view points
// into the scanner's input and is valid only as long as those bytes are.
std::string_view PatternScanner::ReadLine(size_t limit) {
    const size_t start = position;
    while (position < input.size() && position - start < limit) {
        const char c = input[position++];
        if (c == '\n') {
            break;
        }
    }
    return input.substr(start, position - start);
}

// ---- The reader ---------------------------------------------------------------------------

ParsedDataFile ParseDataFile(std::string_view bytes, const DataFileHeader& current) {
    ParsedDataFile parsed;
    // Starting from the current values is what lets a field that is not converted keep its old
    // one.
    parsed.header = current;
    Rect& r = parsed.header.windowRect;
    Settings& s = parsed.header.settings;
    PatternScanner scanner(bytes);

    scanner.Scan("left:%d, top:%d, right:%d, bottom:%d\n", {&r.left, &r.top, &r.right, &r.bottom});
    scanner.Scan("iconNotif:%d\n", {&s.iconNotif});
    scanner.Scan("alphaDefault:%d, alphaMouse:%d alphaActive:%d\n",
                 {&s.alphaDefault, &s.alphaMouse, &s.alphaActive});
    scanner.Scan("ctrl:%d, shift:%d, alt:%d, win:%d\n", {&s.ctrl, &s.shift, &s.alt, &s.win});
    scanner.Scan("hotKey:%X, %X, %X, %X, %X, %X\n", {&s.hotKey[0], &s.hotKey[1], &s.hotKey[2],
                                                     &s.hotKey[3], &s.hotKey[4], &s.hotKey[5]});
    scanner.Scan("List:%d, %d\n", {&s.listAlpha, &s.listHeight});

    std::array<int32_t, 4> requested = current.textNum;
    std::array<int32_t, 4> capacities = current.textNum;
    int last = scanner.Scan("textNum:%d, %d, %d, %d\n",
                            {&requested[0], &requested[1], &requested[2], &requested[3]});
    // The capacities are taken all together or not at all. A line with 0, 500, 10, 10 is reported
    // as read, while the entries below are bounded by 1, 256, 10 and 10.
    if (last == 4) {
        parsed.textNumRead = true;
        parsed.header.textNum = requested;
        for (size_t g = 0; g < capacities.size(); ++g) {
            capacities[g] = ClampCapacity(requested[g]);
        }
    }

    int32_t group = 0;
    int32_t index = 0;
    // Every round that goes on has consumed at least one digit, so the loop ends.
    do {
        // The pattern ends at the colon with no white space after it, so blanks at the start of a
        // text remain part of it.
        last = scanner.Scan("%d:%d:", {&group, &index});
        if (last == 2 && group >= 0 && group < 4 && index >= 0 &&
            index < capacities[static_cast<size_t>(group)]) {
            // At the end of the input the line is empty and so is the slot: nothing
            // follows the second colon, so nothing of an earlier entry may stand in for it.
            std::string_view text = scanner.ReadLine(std::string_view::npos);
            // The text ends at a NUL byte, as a C string read would.
            const size_t nul = text.find('\0');
            if (nul != std::string_view::npos) {
                text = text.substr(0, nul);
            }
            // The length is measured after the cut at the NUL and without the line's end, so 8191
            // bytes followed by an LF are not over-long.
            const bool overLong = EntryTextLength(text) > kEntryTextMaxBytes;
            parsed.entries.push_back(DataFileEntry{group, index, std::string(text), overLong});
        }
    } while (last > 0);
    return parsed;
}

// There is no sign of failure: an empty text, a lone minus and a real zero all give 0, while
// "12ab" gives 12.
int32_t ParseDecimalLikeWcstol(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // The sign is read first because the negative range reaches one further: -99999999999 becomes
    // -2147483648, and the same digits without the sign become 2147483647.
    const int64_t limit = negative ? int64_t{1} << 31 : std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - u'0');
        if (magnitude > limit) {
            magnitude = limit;
        }
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace kestrio
