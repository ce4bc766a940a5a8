// The data file's format on its own: writer, matcher, reader, escapes and the limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DefaultDataFile.h"
#include "settings/DataFileCodec.h"
#include "shell/Text.h"

namespace kestrio {
namespace {

const CodePageEncoder kUtf8 = [](const std::u16string& text) { return ToUtf8(text); };

const std::string kExampleFile = DefaultDataFile() + "1:0:Hello\\r\\nC:\\\\temp\n";

DataFileHeader ExampleSettings() {
    DataFileHeader s;
    s.windowRect = {624, 688, 1024, 768};
    return s;
}

TEST(DataFileCodecTest, WritesTheExampleFileByteForByte) {
    const std::vector<DataFileEntry> entries = {
        {1, 0, EncodeEntryText(u"Hello\r\nC:\\temp", kUtf8)}};
    EXPECT_EQ(FormatDataFile(ExampleSettings(), entries), kExampleFile);
}

TEST(DataFileCodecTest, WritesEveryFieldInItsPlace) {
    DataFileHeader s;
    s.windowRect = {-5, 6, 7, -8};
    s.settings.iconNotif = 0;
    s.settings.alphaDefault = 1;
    s.settings.alphaMouse = 2;
    s.settings.alphaActive = 300;
    s.settings.ctrl = 0;
    s.settings.shift = 1;
    s.settings.alt = 1;
    s.settings.win = 1;
    s.settings.hotKey = {0, 0x74, 0xFFFF, 0x226, 0xB4D, -1};
    s.settings.listAlpha = 17;
    s.settings.listHeight = -40;
    s.textNum = {1, 256, 16, 3};
    EXPECT_EQ(FormatDataFile(s, {}),
              "left:-5, top:6, right:7, bottom:-8\n"
              "iconNotif:0\n"
              "alphaDefault:1, alphaMouse:2 alphaActive:300\n"
              "ctrl:0, shift:1, alt:1, win:1\n"
              "hotKey:0, 74, FFFF, 226, B4D, FFFFFFFF\n"
              "List:17, -40\n"
              "textNum:1, 256, 16, 3\n");
    // And all of it reads back.
    const ParsedDataFile parsed = ParseDataFile(FormatDataFile(s, {}), DataFileHeader{});
    EXPECT_EQ(parsed.header, s);
    EXPECT_TRUE(parsed.textNumRead);
}

TEST(DataFileCodecTest, ReadsTheExampleFile) {
    DataFileHeader current;
    current.settings.hotKey = {1, 2, 3, 4, 5, 6};
    current.textNum = {8, 8, 8, 8};
    const ParsedDataFile parsed = ParseDataFile(kExampleFile, current);
    EXPECT_EQ(parsed.header, ExampleSettings());
    EXPECT_TRUE(parsed.textNumRead);
    ASSERT_EQ(parsed.entries.size(), 1u);
    EXPECT_EQ(parsed.entries[0].group, 1);
    EXPECT_EQ(parsed.entries[0].index, 0);
    EXPECT_EQ(DecodeText(FromUtf8(parsed.entries[0].bytes)), u"Hello\r\nC:\\temp");
}

TEST(DataFileCodecTest, CrLfAndLfFilesReadTheSame) {
    std::string crlf;
    for (const char c : kExampleFile) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    const ParsedDataFile a = ParseDataFile(kExampleFile, DataFileHeader{});
    const ParsedDataFile b = ParseDataFile(crlf, DataFileHeader{});
    EXPECT_EQ(a.header, b.header);
    ASSERT_EQ(b.entries.size(), 1u);
    EXPECT_EQ(DecodeText(FromUtf8(b.entries[0].bytes)), u"Hello\r\nC:\\temp");
}

// ---- The matcher --------------------------------------------------------------------------

struct ScanCase {
    const char* pattern;
    const char* input;
    int result;
    std::vector<int32_t> values;  // after the scan; each target starts at 99
    size_t position;              // where the next pattern starts
};

TEST(DataFileCodecTest, ScansTheWayScanfDoes) {
    const ScanCase cases[] = {
        {"a:%d, b:%d\n", "a:1, b:2\nrest", 2, {1, 2}, 9},
        // A blank matches any white space, none included, line breaks included.
        {"a:%d, b:%d\n", "a:1,b:2", 2, {1, 2}, 7},
        {"a:%d, b:%d\n", "a:1,\r\n\t b:2\r\n\r\nx", 2, {1, 2}, 15},
        // %d skips white space and takes a sign.
        {"a:%d, b:%d", "a:  -12, b:+7", 2, {-12, 7}, 13},
        // Stops at the first mismatch, keeping what came before; the next pattern starts at
        // the offending character.
        {"a:%d, b:%d", "a:5; b:6", 1, {5, 99}, 3},
        {"a:%d, b:%d", "a:x", 0, {99, 99}, 2},
        {"a:%d, b:%d", "A:1", 0, {99, 99}, 0},
        {"a:%d", "a:- 1", 0, {99}, 3},
        // End of input before the first conversion converts nothing and says so.
        {"a:%d", "", -1, {99}, 0},
        {"a:%d", "a:  \n", -1, {99}, 5},
        {"a:%d, b:%d", "a:1, b:", 1, {1, 99}, 7},
        // Hexadecimal: either case, an optional 0x, white space before.
        {"%X, %X, %X", "a26, 0XB4d,\n 0x0", 3, {0xA26, 0xB4D, 0}, 16},
        {"%X", "0xg", 1, {0}, 1},
        {"%X", "FFFFFFFF", 1, {-1}, 8},
        // Beyond 32 bits: every digit is consumed, the value stops at the limit.
        {"%d,", "99999999999999,", 1, {2147483647}, 15},
        {"%d,", "-99999999999999,", 1, {-2147483647 - 1}, 16},
        {"%X,", "123456789ABCDEF,", 1, {-1}, 16},
        // Digits run straight into a letter.
        {"%d:%d:", "12abc", 1, {12, 99}, 2},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " <- " + c.input);
        std::vector<int32_t> values(c.values.size(), 99);
        std::vector<int32_t*> targets;
        for (int32_t& v : values) {
            targets.push_back(&v);
        }
        PatternScanner scanner(c.input);
        EXPECT_EQ(scanner.Scan(c.pattern, targets), c.result);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(scanner.Position(), c.position);
    }
}

TEST(DataFileCodecTest, ReadLineTakesTheLineEndAndStopsAtTheLimit) {
    PatternScanner scanner("abc\r\ndef\nxyz");
    EXPECT_EQ(scanner.ReadLine(100), "abc\r\n");
    EXPECT_EQ(scanner.ReadLine(2), "de");
    EXPECT_EQ(scanner.ReadLine(100), "f\n");
    EXPECT_EQ(scanner.ReadLine(100), "xyz");
    EXPECT_EQ(scanner.ReadLine(100), "");
}

// ---- Malformed files ------------------------------------------------------------------------

struct MalformedCase {
    const char* name;
    std::string file;
    // What differs from `current` after reading.
    std::function<void(DataFileHeader&)> expect;
    bool textNumRead;
    std::vector<DataFileEntry> entries;  // bytes as read
};

constexpr const char* kHeader =
    "left:1, top:2, right:3, bottom:4\n"
    "iconNotif:0\n"
    "alphaDefault:5, alphaMouse:6 alphaActive:7\n"
    "ctrl:0, shift:1, alt:0, win:1\n"
    "hotKey:1, 2, 3, 4, 5, 6\n"
    "List:8, 9\n";

void HeaderValues(DataFileHeader& s) {
    s.windowRect = {1, 2, 3, 4};
    s.settings.iconNotif = 0;
    s.settings.alphaDefault = 5;
    s.settings.alphaMouse = 6;
    s.settings.alphaActive = 7;
    s.settings.ctrl = 0;
    s.settings.shift = 1;
    s.settings.win = 1;
    s.settings.hotKey = {1, 2, 3, 4, 5, 6};
    s.settings.listAlpha = 8;
    s.settings.listHeight = 9;
}

TEST(DataFileCodecTest, MalformedFiles) {
    const std::string h = kHeader;
    const MalformedCase cases[] = {
        {"empty", "", [](DataFileHeader&) {}, false, {}},
        {"only white space", " \r\n\n", [](DataFileHeader&) {}, false, {}},
        {"garbage", "\x01\xFFgarbage", [](DataFileHeader&) {}, false, {}},
        {"rectangle cut short",
         "left:10, top:20, rigth:30, bottom:40\niconNotif:0\n",
         [](DataFileHeader& s) {
             s.windowRect.left = 10;
             s.windowRect.top = 20;
         },
         false,
         {}},
        // A mismatch in one header line makes every later header pattern fail.
        {"comma before alphaActive",
         "left:1, top:2, right:3, bottom:4\niconNotif:0\n"
         "alphaDefault:5, alphaMouse:6, alphaActive:7\nctrl:0, shift:1, alt:0, win:1\n"
         "textNum:1, 1, 1, 1\n1:0:x\n",
         [](DataFileHeader& s) {
             s.windowRect = {1, 2, 3, 4};
             s.settings.iconNotif = 0;
             s.settings.alphaDefault = 5;
             s.settings.alphaMouse = 6;
         },
         false,
         {}},
        // The comma fails against the line break: the capacities stay, and an index beyond
        // them ends the entries.
        {"textNum with three numbers, then an index beyond the capacities",
         h + "textNum:8, 8, 8\n1:0:kept\n1:40:lost\n2:0:after\n",
         HeaderValues,
         false,
         {{1, 0, "kept\n"}}},
        // With a trailing comma the fourth number comes from the next line, and the entry
        // loop starts at what follows it.
        {"textNum with three numbers and a trailing comma",
         h + "textNum:8, 8, 8,\n0:1:a\n1:1:b\n",
         [](DataFileHeader& s) {
             HeaderValues(s);
             s.textNum = {8, 8, 8, 0};
         },
         true,
         {}},
        {"textNum 0, 300, 16, 16 bounds the entries by the clamped capacities",
         h + "textNum:0, 300, 16, 16\n0:0:h\n0:1:no\n1:255:yes\n1:256:no\n3:15:z\n",
         [](DataFileHeader& s) {
             HeaderValues(s);
             s.textNum = {0, 300, 16, 16};
         },
         true,
         {{0, 0, "h\n"}}},
        {"group 0 is read, group 4 stops",
         h + "textNum:4, 4, 4, 4\n0:1:zero\n2:3:two\n4:0:four\n1:0:never\n",
         [](DataFileHeader& s) {
             HeaderValues(s);
             s.textNum = {4, 4, 4, 4};
         },
         true,
         {{0, 1, "zero\n"}, {2, 3, "two\n"}}},
        {"an entry that ends the file right after its second colon is empty",
         h + "textNum:4, 4, 4, 4\n1:2:",
         [](DataFileHeader& s) {
             HeaderValues(s);
             s.textNum = {4, 4, 4, 4};
         },
         true,
         {{1, 2, ""}}},
        {"a negative group or index stores nothing",
         h + "textNum:4, 4, 4, 4\n-1:0:a\n1:-1:b\n",
         [](DataFileHeader& s) {
             HeaderValues(s);
             s.textNum = {4, 4, 4, 4};
         },
         true,
         {}},
        // Both numbers converted is enough for the rest of the line to be the text.
        {"an entry line without its second colon",
         h + "textNum:4, 4, 4, 4\n1:2 text\n3:3:x\n",
         [](DataFileHeader& s) {
             HeaderValues(s);
             s.textNum = {4, 4, 4, 4};
         },
         true,
         {{1, 2, " text\n"}, {3, 3, "x\n"}}},
        {"a NUL byte ends the text but not the line",
         h + "textNum:4, 4, 4, 4\n1:0:ab" + std::string(1, '\0') + "cd\n1:1:e\n",
         [](DataFileHeader& s) {
             HeaderValues(s);
             s.textNum = {4, 4, 4, 4};
         },
         true,
         {{1, 0, "ab"}, {1, 1, "e\n"}}},
        // Blank lines and leading blanks are skipped; a blank before a colon ends the loop.
        {"entry lines with white space and a text that starts with digits",
         h + "textNum:4, 4, 4, 4\n  1:1:12:3\n\n\n2:2:y\n1 :0:x\n3:0:z\n",
         [](DataFileHeader& s) {
             HeaderValues(s);
             s.textNum = {4, 4, 4, 4};
         },
         true,
         {{1, 1, "12:3\n"}, {2, 2, "y\n"}}},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        DataFileHeader current;
        current.textNum = {32, 32, 32, 32};
        DataFileHeader expected = current;
        c.expect(expected);
        const ParsedDataFile parsed = ParseDataFile(c.file, current);
        EXPECT_EQ(parsed.header, expected);
        EXPECT_EQ(parsed.textNumRead, c.textNumRead);
        EXPECT_EQ(parsed.entries, c.entries);
    }
}

// A line longer than the entry buffer is read whole and marked, and the next line is the
// next entry: nothing of it is read as entries of its own, nothing is cut.
TEST(DataFileCodecTest, AnOverLongLineIsReadWholeAndMarked) {
    struct Case {
        size_t length;
        const char* end;
        bool overLong;
    };
    const Case cases[] = {
        {kEntryTextMaxBytes, "\n", false},    {kEntryTextMaxBytes, "\r\n", false},
        {kEntryTextMaxBytes + 1, "\n", true}, {kEntryTextMaxBytes + 1, "\r\n", true},
        {3 * kEntryBufferSize, "\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Digits and colons, which a cut would read as entries of their own.
        std::string text;
        while (text.size() < c.length) {
            text += "1:2:";
        }
        text.resize(c.length);
        const std::string file =
            std::string(kHeader) + "textNum:4, 4, 4, 4\n1:0:" + text + c.end + "2:3:next\n";
        const ParsedDataFile parsed = ParseDataFile(file, DataFileHeader{});
        ASSERT_EQ(parsed.entries.size(), 2u);
        EXPECT_EQ(parsed.entries[0], (DataFileEntry{1, 0, text + c.end, c.overLong}));
        EXPECT_EQ(parsed.entries[1], (DataFileEntry{2, 3, "next\n", false}));
    }
}

// The rule editing keeps to: a text fits when its escaped form in the code page does.
TEST(DataFileCodecTest, ATextFitsItsLineByItsEscapedConvertedSize) {
    struct Case {
        std::u16string text;
        size_t size;
    };
    const Case cases[] = {
        {u"", 0},
        {std::u16string(kEntryTextMaxBytes, u'a'), kEntryTextMaxBytes},
        {std::u16string(kEntryTextMaxBytes + 1, u'a'), kEntryTextMaxBytes + 1},
        {std::u16string(4095, u'\\') + u"a", kEntryTextMaxBytes},
        {std::u16string(4096, u'\\'), kEntryBufferSize},
        {std::u16string(2729, u'\u65E5') + u"\r\n", kEntryTextMaxBytes},  // 3 bytes each
        {std::u16string(2730, u'\u65E5') + u"\r", kEntryBufferSize},
        {std::u16string(2047, u'\xE9') + u"\U0001F600" + std::u16string(4093, u'a'),
         kEntryTextMaxBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(EntryTextSize(c.text, kUtf8), c.size);
        EXPECT_EQ(FitsEntryLine(c.text, kUtf8), c.size <= kEntryTextMaxBytes);
    }
}

// ---- Texts -----------------------------------------------------------------------------------

TEST(DataFileCodecTest, EscapesAndDecodes) {
    struct Case {
        std::u16string text;
        std::u16string escaped;
    };
    const Case cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"C:\\new", u"C:\\\\new"},
        {u"C:\\rest\\", u"C:\\\\rest\\\\"},
        {u"a\r\nb", u"a\\r\\nb"},
        {u"\n\n\r", u"\\n\\n\\r"},
        {u"\\n", u"\\\\n"},
        {u"日本語\\", u"日本語\\\\"},
        {std::u16string(u"a\0b", 3), u"a\\0b"},
        {std::u16string(u"\0", 1), u"\\0"},
        {u"\\0", u"\\\\0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeText(c.text), c.escaped);
        EXPECT_EQ(DecodeText(c.escaped), c.text);
        EXPECT_EQ(DecodeText(c.escaped + u"\r\n"), c.text);
    }
}

TEST(DataFileCodecTest, DecodingKeepsAStrayBackslashAndDropsRawLineBreaks) {
    EXPECT_EQ(DecodeText(u"a\\tb"), u"a\\tb");
    EXPECT_EQ(DecodeText(u"end\\"), u"end\\");
    EXPECT_EQ(DecodeText(u"a\r\nb\nc\r"), u"abc");
    // The raw break goes first, so a backslash and an n across it make a pair.
    EXPECT_EQ(DecodeText(u"a\\\nn"), u"a\n");
    EXPECT_EQ(DecodeText(u"\\\\\\"), u"\\\\");
}

// An over-long template keeps its longest beginning that fits, cut between whole
// characters and whole escape pairs, and the file stays readable.
TEST(DataFileCodecTest, OverLongTextIsCutBetweenWholeCharacters) {
    struct Case {
        std::u16string unit;  // repeated to overflow the buffer
        std::string name;
    };
    const Case cases[] = {
        {u"a", "ascii"},
        {u"\\", "backslashes, escaped as pairs"},
        {u"x\n", "line breaks"},
        {u"日", "three-byte characters"},
        {u"\U0001F600", "surrogate pairs of four bytes"},
        {u"é\\日", "a mixture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t unitBytes = ToUtf8(EscapeText(c.unit)).size();
        std::u16string text;
        for (size_t i = 0; i <= (kEntryBufferSize + 20) / unitBytes; ++i) {
            text += c.unit;
        }
        const std::string bytes = EncodeEntryText(text, kUtf8);
        EXPECT_LE(bytes.size(), kEntryTextMaxBytes);
        EXPECT_GT(bytes.size(), kEntryTextMaxBytes - 8);
        EXPECT_EQ(ToUtf8(FromUtf8(bytes)), bytes) << "a UTF-8 sequence was split";

        const std::string file =
            std::string(kHeader) + "textNum:4, 4, 4, 4\n1:0:" + bytes + "\n1:1:next\n";
        const ParsedDataFile parsed = ParseDataFile(file, DataFileHeader{});
        ASSERT_EQ(parsed.entries.size(), 2u);
        const std::u16string back = DecodeText(FromUtf8(parsed.entries[0].bytes));
        EXPECT_EQ(back, text.substr(0, back.size())) << "not a beginning of the text";
        EXPECT_EQ(parsed.entries[1].bytes, "next\n");
    }
}

TEST(DataFileCodecTest, TextThatFitsExactlyIsKeptWhole) {
    const std::u16string text(kEntryTextMaxBytes, u'a');
    EXPECT_EQ(EncodeEntryText(text, kUtf8).size(), kEntryTextMaxBytes);
    const std::u16string over(kEntryTextMaxBytes - 1, u'a');
    EXPECT_EQ(EncodeEntryText(over + u"\\", kUtf8).size(), kEntryTextMaxBytes - 1)
        << "an escape pair was split";
}

// A template's bytes come back from its entry line as they were: bytes that are not UTF-8,
// zero bytes and lone line breaks included; the line holds no zero byte and no line break.
TEST(DataFileCodecTest, EntryLinesKeepTheTemplatesBytes) {
    const std::string cases[] = {
        std::string("before NUL\0after first NUL\0after second NUL", 43),
        std::string("\0starts with NUL", 16),
        "A\x80"
        "B|\xC3|\xC0\xAF|\xED\xA0\x80|\xFE\xFF|end",
        "a\r\nb\rc\nd\r",
        "\n\\0 and \\n stay",
        "caf\xE9 \xF0\x9F\x98\x80",
    };
    for (const std::string& bytes : cases) {
        const std::u16string text = FromUtf8(bytes);
        const std::string line = EncodeEntryText(text, kUtf8);
        EXPECT_EQ(line.find_first_of(std::string("\0\r\n", 3)), std::string::npos) << line;
        const ParsedDataFile parsed =
            ParseDataFile(DefaultDataFile() + "1:0:" + line + "\n1:1:next\n", ExampleSettings());
        ASSERT_EQ(parsed.entries.size(), 2u) << line;
        EXPECT_EQ(ToUtf8(DecodeText(FromUtf8(parsed.entries[0].bytes))), bytes);
    }
}

// ---- Numbers typed into the settings dialog -------------------------------------------------

TEST(DataFileCodecTest, ReadsDecimalsTheWayWcstolDoes) {
    const std::pair<std::u16string, int32_t> cases[] = {
        {u"", 0},
        {u"12abc", 12},
        {u"-5", -5},
        {u" +7", 7},
        {u"\t\n 42 ", 42},
        {u"abc", 0},
        {u"-", 0},
        {u"- 3", 0},
        {u"0x10", 0},
        {u"2147483647", 2147483647},
        {u"2147483648", 2147483647},
        {u"99999999999999999999", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"-99999999999999999999", -2147483647 - 1},
        {u"０", 0},  // full-width digits are not digits here
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ParseDecimalLikeWcstol(text), value) << ToUtf8(text);
    }
}

TEST(DataFileCodecTest, ClampsCapacities) {
    EXPECT_EQ(ClampCapacity(-7), 1);
    EXPECT_EQ(ClampCapacity(0), 1);
    EXPECT_EQ(ClampCapacity(1), 1);
    EXPECT_EQ(ClampCapacity(256), 256);
    EXPECT_EQ(ClampCapacity(257), 256);
}

}  // namespace
}  // namespace kestrio
