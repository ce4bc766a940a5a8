// The backend's pure rules: the key table, the selection's formats and file lists and dialog
// units.
#include <gtest/gtest.h>

#include "ClipboardFormats.h"
#include "KeyTable.h"
#include "X11Clipboard.h"
#include "X11Desktop.h"
#include "shell/WinConst.h"

namespace kestrio::x11 {
namespace {

TEST(KeyTable, EveryRecordableKeyTravelsToItsKeysymAndBack) {
    std::vector<uint32_t> keys;
    for (uint32_t vk = 1; vk < 0x100; ++vk) {
        if (KeySymOfVk(vk)) {
            keys.push_back(vk);
        }
    }
    // Letters, digits, F1-F24, the keypad, editing and navigation keys, punctuation.
    EXPECT_GE(keys.size(), 26u + 10u + 24u + 16u + 12u + 11u);
    for (const uint32_t vk : keys) {
        const std::optional<VkFromKeySym> back = VkOfKeySym(*KeySymOfVk(vk));
        ASSERT_TRUE(back) << std::hex << vk;
        EXPECT_EQ(back->vk, vk) << std::hex << vk;
    }
}

TEST(KeyTable, ExtendedKeysAreMarkedAsTheStoredCodesExpect) {
    struct Case {
        KeySym keysym;
        uint32_t vk;
        bool extended;
    };
    const Case cases[] = {
        {0xff52, Vk::Up, true},   // Up: the default hot keys carry HOTKEYF_EXT (0xA26)
        {0xff97, Vk::Up, false},  // KP_Up with Num Lock off is the keypad's key
        {0x006d, 'M', false},     // m
        {0x004d, 'M', false},     // M
        {0xffbf, 0x71, false},    // F2
        {0xffaf, 0x6F, true},     // KP_Divide
        {0xff8d, 0x0D, true},     // KP_Enter
        {0x003b, 0xBA, false},    // semicolon
    };
    for (const Case& c : cases) {
        const std::optional<VkFromKeySym> key = VkOfKeySym(c.keysym);
        ASSERT_TRUE(key) << std::hex << c.keysym;
        EXPECT_EQ(key->vk, c.vk) << std::hex << c.keysym;
        EXPECT_EQ(key->extended, c.extended) << std::hex << c.keysym;
    }
    EXPECT_FALSE(VkOfKeySym(0x20ac));  // EuroSign: no key of its own
    EXPECT_FALSE(KeySymOfVk(0x07));    // unassigned
}

TEST(KeyTable, HotKeyControlText) {
    EXPECT_EQ(HotKeyWordText(0), "None");
    EXPECT_EQ(HotKeyWordText(0x0A26), "Ctrl + Up");
    EXPECT_EQ(HotKeyWordText(0x0B4D), "Ctrl + Shift + M");
    EXPECT_EQ(HotKeyWordText(0x0474), "Alt + F5");
    EXPECT_EQ(HotKeyWordText(0x0074), "F5");
    EXPECT_EQ(HotKeyWordText(0x0200), "Ctrl + ");
}

TEST(ClipboardFormats, TargetsAreListedUnderStableNumbers) {
    EXPECT_EQ(FormatNumberOfTarget("UTF8_STRING"), Cf::Text);
    EXPECT_EQ(FormatNumberOfTarget("STRING"), Cf::Text);
    EXPECT_EQ(FormatNumberOfTarget("text/plain;charset=utf-8"), Cf::Text);
    EXPECT_EQ(FormatNumberOfTarget("text/uri-list"), Cf::HDrop);
    EXPECT_EQ(FormatNumberOfTarget("TARGETS"), 0u);
    EXPECT_EQ(FormatNumberOfTarget("TIMESTAMP"), 0u);
    // Derived from the name alone, so the same in every run and on every server.
    EXPECT_EQ(FormatNumberOfTarget("image/png"), 0xFF3Au);
    for (const char* name : {"image/png", "image/bmp", "application/x-qt-image", "x"}) {
        const uint32_t number = FormatNumberOfTarget(name);
        EXPECT_GE(number, 0xC000u) << name;
        EXPECT_LE(number, 0xFFFFu) << name;
    }
    EXPECT_NE(FormatNumberOfTarget("image/png"), FormatNumberOfTarget("image/bmp"));
}

TEST(ClipboardFormats, FileListsBecomeLocalPaths) {
    using Paths = std::vector<std::string>;
    EXPECT_EQ(DecodeUriList("file:///home/u/a%20b.txt\r\nfile:///tmp/x\r\n"),
              (Paths{"/home/u/a b.txt", "/tmp/x"}));
    EXPECT_EQ(DecodeUriList("# a comment\nfile://localhost/etc/hosts\n\n"), (Paths{"/etc/hosts"}));
    // A file manager's own list names its operation first.
    EXPECT_EQ(DecodeUriList("copy\nfile:///a/%C3%A9\nfile:///b"), (Paths{"/a/\xC3\xA9", "/b"}));
    // Files on another host, and other schemes, stay as written.
    EXPECT_EQ(DecodeUriList("file://server/share/f\nhttp://example.invalid/a%20b"),
              (Paths{"file://server/share/f", "http://example.invalid/a%20b"}));
    // A stray percent sign is no escape.
    EXPECT_EQ(DecodeUriList("file:///100%25/50%"), (Paths{"/100%/50%"}));
    EXPECT_TRUE(DecodeUriList("").empty());
}

TEST(ClipboardFormats, Latin1BothWays) {
    EXPECT_EQ(Latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(Utf8ToLatin1("caf\xC3\xA9"), "caf\xE9");
    EXPECT_EQ(Utf8ToLatin1("\xE2\x82\xAC 1"), "? 1");    // the euro sign
    EXPECT_EQ(Utf8ToLatin1("\xF0\x9F\x98\x80!"), "?!");  // one character, one '?'
    // Bytes that were not UTF-8 are served as they were, NUL as NUL.
    EXPECT_EQ(Utf8ToLatin1(std::string("caf\xE9\0\xFF", 6)), std::string("caf\xE9\0\xFF", 6));
}

// Megabytes, so that the text moves from the heap to pages of its own on the way.
TEST(ClipboardFormats, ATextGrownInPiecesKeepsEveryPieceAndEndsInAZero) {
    ClipText text;
    EXPECT_STREQ(text.CStr(), "");
    std::string expected;
    for (int piece = 0; piece < 300; ++piece) {
        const std::string bytes(static_cast<size_t>(piece * 3701 % 50000),
                                static_cast<char>('a' + piece % 26));
        text.Append(bytes);
        expected += bytes;
    }
    ASSERT_EQ(text.View(), expected);
    EXPECT_EQ(text.CStr()[text.Size()], '\0');
    text.Append(std::string_view("\0\0", 2));
    text.TrimZeros();
    EXPECT_EQ(text.Size(), expected.size());
    ClipText moved = std::move(text);
    EXPECT_EQ(moved.View(), expected);
    EXPECT_EQ(text.Size(), 0u);
}

TEST(DialogUnits, RoundToTheNearestPixel) {
    // Base units 6 x 13, the settings dialog's 245 x 285 units.
    EXPECT_EQ(DialogUnitsToPixelsX(245, 6), 368);
    EXPECT_EQ(DialogUnitsToPixelsY(285, 13), 463);
    EXPECT_EQ(DialogUnitsToPixelsX(2, 6), 3);
    EXPECT_EQ(DialogUnitsToPixelsY(8, 13), 13);
    EXPECT_EQ(DialogUnitsToPixelsX(0, 6), 0);
}

}  // namespace
}  // namespace kestrio::x11
