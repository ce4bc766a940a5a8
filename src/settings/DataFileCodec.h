// The data file's format as pure functions: the header lines, the entry lines with their
// escaped texts, and a reader that follows the scanf rules the file was designed around.
// The code page lies outside: the caller converts between 16-bit text and the file's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/Settings.h"
#include "shell/Platform.h"

namespace kestrio {

// An entry text's room in the file: the code-page text with its terminating NUL.
inline constexpr size_t kEntryBufferSize = 8192;
inline constexpr size_t kEntryTextMaxBytes = kEntryBufferSize - 1;
inline constexpr int32_t kMinCapacity = 1;
inline constexpr int32_t kMaxCapacity = 256;

// Everything the header lines hold: the window's rectangle (persisted, but not a setting),
// the settings, and the text store's capacities.
struct DataFileHeader {
    Rect windowRect;
    Settings settings;
    std::array<int32_t, kGroupCount> textNum = kDefaultTextNum;
    friend bool operator==(const DataFileHeader&, const DataFileHeader&) = default;
};

// One entry line: group, index and the text's bytes as they stand in the file (escaped,
// in the code page, without the line's end when written).
struct DataFileEntry {
    int32_t group = 0;
    int32_t index = 0;
    std::string bytes;
    // Read from a line whose text was longer than kEntryTextMaxBytes: `bytes` holds the whole
    // line all the same (it was not written by Kestrio, which never writes one).
    bool overLong = false;
    friend bool operator==(const DataFileEntry&, const DataFileEntry&) = default;
};

struct ParsedDataFile {
    // The values the header lines converted; the others keep the values passed in.
    DataFileHeader header;
    // All four capacities were converted (header.textNum then holds them as read,
    // unclamped); otherwise the capacities are left to the caller as they were.
    bool textNumRead = false;
    // The entry lines whose group and index were in range, in file order. Their bytes are
    // the rest of the line as read, line end included, cut at a NUL byte. A line longer
    // than the entry buffer is read whole and marked, rather than cut into a text that a
    // later save would make permanent, with the rest of the line read as the next entry.
    std::vector<DataFileEntry> entries;
};

// The length of an entry's bytes as read, without the line's end.
size_t EntryTextLength(std::string_view line);

// ---- Texts ---------------------------------------------------------------------------------

// Backslash, LF, CR and NUL become the pairs \\, \n, \r and \0, so an escaped text holds
// no line break and no zero byte. A reader that knows only the first three keeps \0 as
// those two characters, and every other line as ever.
std::u16string EscapeText(std::u16string_view text);
// Drops every CR and LF, then turns the four pairs back into their characters; any other
// backslash stays as it is.
std::u16string DecodeText(std::u16string_view text);
// An entry line's bytes without their CRs and LFs, to be converted before DecodeText: a
// stray CR inside a line written by hand is dropped before the bytes around it are decoded,
// so bytes it parted that are not UTF-8 come back the same after a save and a load.
std::string WithoutLineBreaks(std::string_view bytes);

// Converts 16-bit text into the file's code page.
using CodePageEncoder = std::function<std::string(const std::u16string&)>;
// A slot's text as it goes into its entry line: escaped, converted, and cut so that it
// fits the entry buffer with its NUL.
std::string EncodeEntryText(std::u16string_view text, const CodePageEncoder& encode);

// The bytes a slot's text takes in its entry line: escaped, then converted.
size_t EntryTextSize(std::u16string_view text, const CodePageEncoder& encode);
// Whether a slot's text fits its entry line whole, so that any reader with the entry
// buffer's limit reads it back unchanged. Editing a template keeps to this rule.
bool FitsEntryLine(std::u16string_view text, const CodePageEncoder& encode);

// ---- Writing -------------------------------------------------------------------------------

// The whole file: the seven header lines, then one line per entry, each ended by LF.
std::string FormatDataFile(const DataFileHeader& header, const std::vector<DataFileEntry>& entries);

// ---- Reading -------------------------------------------------------------------------------

// A capacity as the text store clamps it.
int32_t ClampCapacity(int32_t requested);

// Reads a file's bytes. `current` supplies the values of the header fields that the file
// does not convert, and the capacities that bound the entries when the textNum line is
// incomplete.
ParsedDataFile ParseDataFile(std::string_view bytes, const DataFileHeader& current);

// The scanf-style matcher the reader is built on, exposed for its own tests.
class PatternScanner {
public:
    explicit PatternScanner(std::string_view input) : input(input) {}

    // One value slot of a pattern: %d fills `decimal` targets, %X `hex` targets, in order.
    // Returns how many conversions were stored, or -1 when the input ended before the
    // first conversion (nothing is stored then).
    int Scan(std::string_view pattern, const std::vector<int32_t*>& targets);
    // The rest of the current line, up to and including its LF, at most `limit` bytes.
    // Empty at the end of the input.
    std::string_view ReadLine(size_t limit);

    size_t Position() const { return position; }
    bool AtEnd() const { return position >= input.size(); }

private:
    void SkipWhiteSpace();
    bool ReadNumber(bool hex, int32_t& value);

    std::string_view input;
    size_t position = 0;
};

// A decimal number the way wcstol reads it in base 10: leading white space, an optional
// sign, the digits up to the first other character; 0 when no digit comes first; the
// 32-bit limits for numbers beyond them.
int32_t ParseDecimalLikeWcstol(std::u16string_view text);

}  // namespace kestrio
