// UTF-8 <-> 16-bit text: any bytes come back unchanged, and the decoding is one to one.
#include <gtest/gtest.h>

#include <string>

#include "shell/Text.h"

namespace kestrio {
namespace {

TEST(TextTest, AnyBytesDecodeOneToOneAndComeBackUnchanged) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string units;  // what the bytes decode to
    };
    const Case cases[] = {
        {"ascii with line breaks", "a\r\nb\rc\nd", u"a\r\nb\rc\nd"},
        {"two- and three-byte characters", "caf\xC3\xA9 \xE4\xB8\xAD", u"caf\u00E9 \u4E2D"},
        {"a four-byte emoji: a surrogate pair", "\xF0\x9F\x98\x80!", u"\U0001F600!"},
        {"the highest character", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"NUL inside", std::string("x\0y\0", 4), std::u16string(u"x\0y\0", 4)},
        {"a Latin-1 byte", "caf\xE9", u"caf\xDCE9"},
        {"another Latin-1 byte", "caf\xE8", u"caf\xDCE8"},
        {"an overlong slash", "x\xC0\xAFy", u"x\xDCC0\xDCAFy"},
        {"bytes never in UTF-8", "x\xFF\xFEy", u"x\xDCFF\xDCFEy"},
        {"a mixture",
         "A\x80"
         "B|\xC3|\xC0\xAF|\xED\xA0\x80|\xFE\xFF|end",
         u"A\xDC80"
         u"B|\xDCC3|\xDCC0\xDCAF|\xDCED\xDCA0\xDC80|\xDCFE\xDCFF|end"},
        {"a sequence cut short, then a whole one", "\xE4\xB8\xE4\xB8\xAD", u"\xDCE4\xDCB8\u4E2D"},
        {"a text ending inside a sequence", "ok\xF0\x9F\x98", u"ok\xDCF0\xDC9F\xDC98"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"a character whose low surrogate is U+DC80", "\xF0\x90\x82\x80", u"\U00010080"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromUtf8(c.bytes), c.units) << c.name;
        EXPECT_EQ(ToUtf8(c.units), c.bytes) << c.name;
    }
}

TEST(TextTest, EveryShortByteStringComesBackUnchanged) {
    // All strings of one and two bytes, and of three bytes led by a multi-byte lead.
    std::string bytes;
    for (int a = 0; a < 256; ++a) {
        for (int b = -1; b < 256; ++b) {
            for (int c = -1; c < (a >= 0xE0 && a <= 0xF4 && b >= 0 ? 256 : 0); ++c) {
                bytes.assign(1, static_cast<char>(a));
                if (b >= 0) {
                    bytes += static_cast<char>(b);
                }
                if (c >= 0) {
                    bytes += static_cast<char>(c);
                }
                ASSERT_EQ(ToUtf8(FromUtf8(bytes)), bytes) << a << " " << b << " " << c;
            }
        }
    }
}

TEST(TextTest, LoneSurrogatesOtherThanEscapedBytesKeepTheirThreeByteForm) {
    EXPECT_EQ(ToUtf8(u"a\xD800z"), "a\xED\xA0\x80z");
    EXPECT_EQ(ToUtf8(u"\xDC7F"), "\xED\xB1\xBF");
    EXPECT_EQ(ToUtf8(u"\xDD00"), "\xED\xB4\x80");
    // A high surrogate cut off at the end of the text.
    EXPECT_EQ(ToUtf8(u"z\xDBFF"), "z\xED\xAF\xBF");
}

}  // namespace
}  // namespace kestrio
