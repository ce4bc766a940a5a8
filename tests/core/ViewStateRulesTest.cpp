// The pure rules of the presentation, without a desktop.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ui/ViewRules.h"

namespace kestrio::view {
namespace {

struct OpacityCase {
    int32_t alphaDefault;
    int32_t alphaMouse;
    int32_t distance;
    int expected;
};

TEST(ViewRulesOpacity, WorkedValues) {
    const OpacityCase cases[] = {
        // Fading as the cursor comes near (the defaults).
        {100, 30, 0, 30},
        {100, 30, 1, 30},
        {100, 30, 50, 65},
        {100, 30, 99, 99},
        {100, 30, 100, 100},
        // Growing as it comes near: the fraction still drops toward alphaMouse.
        {30, 100, 0, 100},
        {30, 100, 1, 100},
        {30, 100, 50, 65},
        {30, 100, 99, 31},
        {30, 100, 100, 30},
        // Equal settings: the same value everywhere.
        {77, 77, 0, 77},
        {77, 77, 63, 77},
        {77, 77, 100, 77},
        // Beyond the scale, and a negative distance read unsigned, give alphaDefault.
        {100, 30, 101, 100},
        {100, 30, -1, 100},
        // Only the low byte reaches the desktop.
        {300, 30, 100, 44},
        {300, 30, 0, 30},
        {100, 286, 0, 30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DistanceOpacity(c.alphaDefault, c.alphaMouse, c.distance, 100), c.expected)
            << "D=" << c.alphaDefault << " M=" << c.alphaMouse << " d=" << c.distance;
    }
}

TEST(ViewRulesOpacity, DivisionIsUnsignedOnTheWrappedProduct) {
    // D < M with a negative D: (M - D) * d is large but positive; the quotient is subtracted.
    EXPECT_EQ(DistanceOpacity(-100, 100, 50, 100), static_cast<uint8_t>(100 - 200 * 50 / 100));
    // D > M with a negative M: the difference is 300; at d 50 the step is 150, plus M -100.
    EXPECT_EQ(DistanceOpacity(200, -100, 50, 100), 50);
    // A product that wraps in 32 bits is divided as the unsigned value it wraps to.
    const uint32_t wrapped = static_cast<uint32_t>(0x7FFFFFFF) * 3u;
    EXPECT_EQ(DistanceOpacity(INT32_MAX, 0, 3, 100), static_cast<uint8_t>(wrapped / 100u));
}

TEST(ViewRulesOpacity, ZeroScaleDoesNotDivide) {
    EXPECT_EQ(DistanceOpacity(100, 30, 0, 0), 30);
    EXPECT_EQ(DistanceOpacity(100, 30, 5, 0), 100);
}

TEST(ViewRulesDistance, SumOfAxisDistancesClamped) {
    const Rect window{100, 200, 500, 280};
    struct Case {
        Point cursor;
        int32_t expected;
    } cases[] = {
        {{300, 240}, 0},   // inside
        {{500, 280}, 0},   // the right and bottom edges count as inside
        {{100, 200}, 0},   // and the left and top ones
        {{70, 480}, 100},  // 30 left and 200 below: clamped
        {{40, 170}, 90},   // 60 left and 30 above
        {{501, 281}, 2},   // one past each far edge
        {{520, 240}, 20},  // right only
        {{300, 150}, 50},  // above only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MouseDistance(c.cursor, window, 100), c.expected)
            << c.cursor.x << "," << c.cursor.y;
    }
}

TEST(ViewRulesDistance, ExtremeCoordinatesDoNotOverflow) {
    const Rect window{INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX};
    EXPECT_EQ(MouseDistance({INT32_MIN, INT32_MIN}, window, 100), 100);
}

TEST(ViewRulesChord, ExactSetOfModifiers) {
    struct Case {
        int32_t ctrl, shift, alt, win;
        ChordKeys keys;
        bool matches;
    } cases[] = {
        // Ctrl alone, the default chord.
        {1, 0, 0, 0, {true, false, false, false}, true},
        {1, 0, 0, 0, {true, true, false, false}, false},  // an extra Shift breaks it
        {1, 0, 0, 0, {true, false, true, false}, false},
        {1, 0, 0, 0, {true, false, false, true}, false},
        {1, 0, 0, 0, {false, false, false, false}, false},
        // Ctrl+Shift.
        {1, 1, 0, 0, {true, true, false, false}, true},
        {1, 1, 0, 0, {true, false, false, false}, false},
        // Win+Alt.
        {0, 0, 1, 1, {false, false, true, true}, true},
        // All four settings 0: matches exactly while no modifier is down.
        {0, 0, 0, 0, {false, false, false, false}, true},
        {0, 0, 0, 0, {false, false, false, true}, false},
        // A setting other than 0 or 1 never matches.
        {2, 0, 0, 0, {true, false, false, false}, false},
        {2, 0, 0, 0, {false, false, false, false}, false},
        {1, -1, 0, 0, {true, true, false, false}, false},
        {1, -1, 0, 0, {true, false, false, false}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChordMatches(c.ctrl, c.shift, c.alt, c.win, c.keys), c.matches)
            << c.ctrl << c.shift << c.alt << c.win << " keys " << c.keys.ctrl << c.keys.shift
            << c.keys.alt << c.keys.win;
    }
}

TEST(ViewRulesKeepOnScreen, Shifts) {
    // Virtual screen from -1280 to 1920 wide 3200.
    EXPECT_EQ(ShiftIntoStart(-1780, -1280), 500);
    EXPECT_EQ(ShiftIntoStart(-1280, -1280), 0);
    EXPECT_EQ(ShiftIntoStart(0, -1280), 0);
    EXPECT_EQ(ShiftIntoEnd(1920, -1280, 3200), 0);
    EXPECT_EQ(ShiftIntoEnd(1921, -1280, 3200), -1);
    EXPECT_EQ(ShiftIntoEnd(2500, -1280, 3200), -580);
    // A far edge of INT32_MAX comes back without overflowing.
    EXPECT_EQ(ShiftIntoEnd(INT32_MAX, 0, 1024), 1024 - INT32_MAX);
}

TEST(ViewRulesListRow, Cleaning) {
    struct Case {
        std::u16string row;
        std::u16string expected;
    } cases[] = {
        {u"00: a\r\n\tb  c", u"00: a| b c"},
        {u"00:    leading", u"00: leading"},
        {u"05: a\n\nb", u"05: a||b"},
        {u"a \r b", u"a b"},  // removing the return joins two spaces, which become one
        {u"\t\t\t", u" "},
        {u"plain", u"plain"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanListRow(c.row), c.expected);
    }
}

TEST(ViewRulesListRow, TextCutTo256Characters) {
    const std::u16string longText(300, u'x');
    EXPECT_EQ(ListRowText(longText).size(), 256u);
    EXPECT_EQ(ListRowText(u"short"), u"short");
    EXPECT_EQ(ListRowText(std::u16string(256, u'y')).size(), 256u);
}

TEST(ViewRulesListRow, HistoryRowsAndSelection) {
    EXPECT_EQ(HistoryFirstSerial(40, 32), 9);
    EXPECT_EQ(HistoryFirstSerial(31, 32), 0);
    EXPECT_EQ(HistoryFirstSerial(32, 32), 1);
    EXPECT_EQ(HistoryFirstSerial(0, 32), 0);
    // Serials 9..40 at capacity 32: slot 8 holds serial 40 (the last row), slot 9 serial 9.
    EXPECT_EQ(HistoryRow(8, 9, 32), 31);
    EXPECT_EQ(HistoryRow(9, 9, 32), 0);
    // Serials 69..100: slot 5 holds 69, slot 4 holds 100.
    EXPECT_EQ(HistoryRow(5, 69, 32), 0);
    EXPECT_EQ(HistoryRow(4, 69, 32), 31);
    // Before the ring wraps, the row is the slot.
    EXPECT_EQ(HistoryRow(3, 0, 32), 3);
    // Templates run from the highest index down.
    EXPECT_EQ(TemplateRow(31, 32), 0);
    EXPECT_EQ(TemplateRow(0, 32), 31);
}

TEST(ViewRulesListRow, TopIndexCentresTheSelection) {
    EXPECT_EQ(ListTopIndex(10, 100, 13), 7);  // 100 / 13 = 7 rows, half of that is 3
    EXPECT_EQ(ListTopIndex(2, 100, 13), 0);   // never above the first row
    EXPECT_EQ(ListTopIndex(10, 0, 13), 10);   // no visible rows: the selection on top
    EXPECT_EQ(ListTopIndex(10, 100, 0), 10);  // no item height: no division
}

TEST(ViewRulesListRow, AboveOnlyWithMoreRoom) {
    // Virtual screen 0..1000: 700 above against 200 below.
    EXPECT_TRUE(ListGoesAbove({0, 700, 400, 800}, 0, 1000));
    // Equal room goes below.
    EXPECT_FALSE(ListGoesAbove({0, 460, 400, 540}, 0, 1000));
    EXPECT_FALSE(ListGoesAbove({0, 100, 400, 180}, 0, 1000));
}

TEST(ViewRulesLayout, InnerSizeNeverNegative) {
    EXPECT_EQ(InnerSize(300, 7), 293);
    EXPECT_EQ(InnerSize(6, 6), 0);
    EXPECT_EQ(InnerSize(3, 6), 0);
    EXPECT_EQ(InnerSize(INT32_MIN, 6), 0);
}

}  // namespace
}  // namespace kestrio::view
