// The shared text: equality as 16-bit characters whatever the encoding, pieces of a text,
// and copies that share one buffer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/SharedText.h"

namespace kestrio {
namespace {

SharedText Utf8(std::string bytes) {
    // A std::string carries its own length, so a zero byte inside stays part of the text.
    return SharedText::Utf8(std::move(bytes));
}

TEST(SharedTextTest, TextsCompareAsSixteenBitCharactersWhateverTheirEncoding) {
    struct Case {
        const char* name;
        SharedText a;
        SharedText b;
        bool equal;
    };
    const Case cases[] = {
        {"ascii, both ways", Utf8("plain text\r\n"), u"plain text\r\n", true},
        {"letter case counts", Utf8("Plain"), u"plain", false},
        {"a trailing line end counts", Utf8("line\r\n"), u"line", false},
        {"two-byte and three-byte characters", Utf8("caf\xc3\xa9 \xe4\xb8\xad"),
         u"caf\u00e9 \u4e2d", true},
        {"outside the basic plane: a surrogate pair", Utf8("\xf0\x9f\x98\x80!"), u"\U0001F600!",
         true},
        {"an invalid byte reads as itself escaped", Utf8("a\xff"), u"a\xDCFF", true},
        {"an invalid byte is not U+FFFD", Utf8("a\xff"), u"a\uFFFD", false},
        {"two invalid byte strings differ", Utf8("a\xff"), Utf8("a\xfe"), false},
        {"Latin-1 copies of two words", Utf8("caf\xe9"), Utf8("caf\xe8"), false},
        {"two invalid pairs", Utf8("x\xc0\xafy"), Utf8("x\xff\xfey"), false},
        {"the same invalid bytes", Utf8("x\xc0\xafy"), Utf8("x\xc0\xafy"), true},
        {"a surrogate's form against the surrogate", Utf8("\xed\xa0\x80"), u"\xD800", false},
        {"NUL inside counts", Utf8(std::string("a\0b", 3)), std::u16string(u"a\0c", 3), false},
        {"NUL inside, equal", Utf8(std::string("a\0b", 3)), std::u16string(u"a\0b", 3), true},
        {"a prefix is not the text", Utf8("abc"), u"ab", false},
        {"the empty texts", Utf8(""), SharedText(), true},
        {"utf-8 against utf-8, different", Utf8("abc"), Utf8("abd"), false},
    };
    for (const Case& c : cases) {
        // Both operand orders run because the two sides may be built from different encodings: for
        // one row UTF-8 bytes stand on the left, then 16-bit text does.
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        EXPECT_EQ(c.b == c.a, c.equal) << c.name << ", the other way";
        EXPECT_EQ(c.a == c.b.ToU16(), c.equal) << c.name << ", against a plain string";
    }
}

TEST(SharedTextTest, PiecesOfATextAreItsSixteenBitCharacters) {
    // Ten bytes make seven 16-bit units: the emoji's four become two, the space and "caf" keep one
    // each, and the last letter's two become one.
    const SharedText text = Utf8("\xf0\x9f\x98\x80 caf\xc3\xa9");
    EXPECT_EQ(text.ToU16(), u"\U0001F600 caf\u00e9");
    // Prefix counts 16-bit units, so 3 covers the surrogate pair and the space. Counting whole
    // characters would also take in the "c".
    EXPECT_EQ(text.Prefix(3), u"\U0001F600 ");
    // A count beyond the seven units gives the whole text.
    EXPECT_EQ(text.Prefix(100), text.ToU16());
    EXPECT_EQ(SharedText(u"abc").Prefix(2), u"ab");
}

TEST(SharedTextTest, CopiesAndTheTextBeforeAZeroShareTheBuffer) {
    // The explicit length 12 is 6 + 1 + 5. Without it the string would end at the zero and hold
    // only "before".
    const SharedText whole = Utf8(std::string("before\0after", 12));
    const SharedText copy = whole;  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_TRUE(copy.SharesBufferWith(whole));

    const SharedText cut = whole.UpToZero();
    EXPECT_EQ(cut, u"before");
    EXPECT_TRUE(cut.SharesBufferWith(whole));
    EXPECT_EQ(SharedText(std::u16string(u"x\0y", 3)).UpToZero(), u"x");
    // A zero in first place leaves nothing before it, so the result is empty.
    EXPECT_TRUE(Utf8(std::string("\0z", 2)).UpToZero().empty());

    // Sharing is about identity, not equality: two texts built separately from the same characters
    // have separate buffers.
    EXPECT_FALSE(SharedText(u"same").SharesBufferWith(SharedText(u"same")));
}

}  // namespace
}  // namespace kestrio
