// The pure rules behind menu labels and balloon texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tray/MenuLabels.h"

namespace kestrio {
namespace {

struct HistoryLabelCase {
    int32_t serial;
    std::optional<std::u16string> time;
    std::u16string text;
    std::u16string label;
};

TEST(MenuLabels, HistoryLabels) {
    const HistoryLabelCase cases[] = {
        {0, u"14:05", u"Kestrio-1.1.21", u"00 [14:05] Kestrio-1.1.21"},
        {7, u"09:41", u"", u"07 [09:41] "},
        {123, u"10:02", u"abc", u"123 [10:02] abc"},
        // A time that cannot be formatted leaves the brackets empty.
        {5, std::nullopt, u"x", u"05 [] x"},
        {1, u"00:00", u"a\r\nb\tc", u"01 [00:00] a|b    c"},
        // 40 characters: the first 32 only.
        {2, u"12:00", u"0123456789abcdefghijklmnopqrstuvwxyzABCD",
         u"02 [12:00] 0123456789abcdefghijklmnopqrstuv"},
        // The cut comes before the cleaning: a tab as the 32nd character still widens.
        {3, u"12:00", std::u16string(31, u'x') + u"\tyz",
         u"03 [12:00] " + std::u16string(31, u'x') + u"    "},
        // The ampersand is the desktop's business.
        {4, u"12:00", u"R&D", u"04 [12:00] R&D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HistoryMenuLabel(c.serial, c.time, c.text), c.label) << c.serial;
    }
}

TEST(MenuLabels, CarriageReturnAndLineFeedCountAsTwoBeforeTheCut) {
    // 30 letters, CR LF, then more: the pair is characters 31 and 32 and shows as one "|".
    const std::u16string text = std::u16string(30, u'a') + u"\r\nbbbb";
    EXPECT_EQ(TemplateMenuLabel(0, text), u"00: " + std::u16string(30, u'a') + u"|");
    // 31 letters then CR LF: only the CR fits, and it is removed.
    const std::u16string text2 = std::u16string(31, u'a') + u"\r\nbbbb";
    EXPECT_EQ(TemplateMenuLabel(0, text2), u"00: " + std::u16string(31, u'a'));
}

TEST(MenuLabels, TemplateLabels) {
    EXPECT_EQ(TemplateMenuLabel(0, u""), u"00: ");
    EXPECT_EQ(TemplateMenuLabel(2, u"line\nnext"), u"02: line|next");
    EXPECT_EQ(TemplateMenuLabel(255, u"t"), u"255: t");
}

TEST(MenuLabels, CleanReplacesInTheWholeLabel) {
    EXPECT_EQ(CleanMenuLabel(u"\r\n\t\n\r"), u"|    |");
    EXPECT_EQ(CleanMenuLabel(u"plain"), u"plain");
}

TEST(MenuLabels, CutKeepsSurrogatePairsWhole) {
    // U+1F600 as a pair at characters 32 and 33: the cut would split it, so it goes whole.
    const std::u16string text = std::u16string(31, u'a') + u"\xD83D\xDE00" + u"z";
    EXPECT_EQ(CutText(text, 32), std::u16string(31, u'a'));
    EXPECT_EQ(CutText(text, 33), std::u16string(31, u'a') + u"\xD83D\xDE00");
    EXPECT_EQ(CutText(u"short", 32), u"short");
}

TEST(MenuLabels, BalloonTexts) {
    EXPECT_EQ(HistoryBalloonText(7, u"14:05"), u"07 [14:05]");
    EXPECT_EQ(HistoryBalloonText(123, u"09:41"), u"123 [09:41]");
    EXPECT_EQ(HistoryBalloonText(1, std::nullopt), u"01 []");
    EXPECT_EQ(TemplateBalloonText(1, 0), u"R00");
    EXPECT_EQ(TemplateBalloonText(2, 5), u"G05");
    EXPECT_EQ(TemplateBalloonText(3, 12), u"B12");
    EXPECT_EQ(TemplateBalloonText(3, 255), u"B255");
}

}  // namespace
}  // namespace kestrio
