// The text store on the running program: the history ring as captures fill it, and
// changes of capacity.
#include <string>

#include "KestrioTest.h"

namespace kestrio {
namespace {

class StoreTest : public KestrioTest {
protected:
};

TEST_F(StoreTest, RingAtCapacity32After40Captures) {
    CKestrioDlg& dlg = StartElsewhere();
    for (int n = 1; n <= 40; ++n) {
        Copy(Numbered(n));
    }
    EXPECT_EQ(WindowText(), Numbered(40));
    EXPECT_EQ(sim.Balloon(), u"40 [14:05]");
    // Visible serials 9 to 40: the newest in slot 8, the oldest in slot 9.
    EXPECT_EQ(dlg.histSerial, 40);
    EXPECT_EQ(dlg.histCount, 32);
    EXPECT_EQ(dlg.histNewest, 8);
    EXPECT_EQ(dlg.texts[0][8], Numbered(40));
    EXPECT_EQ(dlg.texts[0][9], Numbered(9));
    EXPECT_EQ(dlg.texts[0][0], Numbered(32));  // the tip text was overwritten by serial 32
    EXPECT_EQ(dlg.curIndex[0], 8);
}

TEST_F(StoreTest, RingAtCapacityOneHoldsOnlyTheNewest) {
    CKestrioDlg& dlg = StartElsewhere();
    std::array<int32_t, kGroupCount> requested = {1, 32, 32, 32};
    dlg.ResizeTextStores(requested);
    for (int n = 1; n <= 3; ++n) {
        Copy(Numbered(n));
        EXPECT_EQ(WindowText(), Numbered(n));
        EXPECT_EQ(dlg.histNewest, 0);
        EXPECT_EQ(dlg.histCount, 1);
        EXPECT_EQ(dlg.histSerial, n);
    }
    EXPECT_EQ(sim.Balloon(), u"03 [14:05]");
    // Both steps stay on the one slot.
    sim.Activate(sim.MainWindow());
    sim.Tick();
    sim.PressKey(Vk::Prior);
    EXPECT_EQ(WindowText(), Numbered(3));
    sim.PressKey(Vk::Next);
    EXPECT_EQ(WindowText(), Numbered(3));
    EXPECT_EQ(dlg.curIndex[0], 0);
}

TEST_F(StoreTest, TemplateGroupShrinksAndGrowsBack) {
    CKestrioDlg& dlg = StartElsewhere();
    for (int i = 0; i < 32; ++i) {
        dlg.texts[1][static_cast<size_t>(i)] = Numbered(i);
    }
    std::array<int32_t, kGroupCount> requested = {32, 10, 32, 32};
    dlg.ResizeTextStores(requested);
    ASSERT_EQ(dlg.textNum[1], 10);
    ASSERT_EQ(dlg.texts[1].size(), 10u);
    EXPECT_EQ(dlg.texts[1][9], Numbered(9));

    requested = {32, 32, 32, 32};
    dlg.ResizeTextStores(requested);
    ASSERT_EQ(dlg.texts[1].size(), 32u);
    EXPECT_EQ(dlg.texts[1][0], Numbered(0));
    EXPECT_EQ(dlg.texts[1][9], Numbered(9));
    for (size_t i = 10; i < 32; ++i) {
        EXPECT_EQ(dlg.texts[1][i], u"") << i;
    }
}

TEST_F(StoreTest, RequestedCapacitiesAreClampedInPlace) {
    CKestrioDlg& dlg = StartElsewhere();
    std::array<int32_t, kGroupCount> requested = {0, 1000, -5, 32};
    dlg.ResizeTextStores(requested);
    const std::array<int32_t, kGroupCount> clamped = {1, 256, 1, 32};
    EXPECT_EQ(requested, clamped);
    EXPECT_EQ(dlg.textNum, clamped);
    EXPECT_EQ(dlg.texts[0].size(), 1u);
    EXPECT_EQ(dlg.histTimes.size(), 1u);
    EXPECT_EQ(dlg.texts[1].size(), 256u);
    EXPECT_EQ(dlg.texts[2].size(), 1u);
    // The tip text, serial 0, is still the (only) entry.
    EXPECT_EQ(dlg.texts[0][0], std::u16string(kTipText));
}

// A template cursor that a shrink leaves behind goes to the group's last entry, and the
// window then browses from there.
TEST_F(StoreTest, ShrinkingBelowTheCursorClampsItToTheLastEntry) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"newest");
    dlg.texts[2][4] = u"green four";
    dlg.curIndex[2] = 20;
    std::array<int32_t, kGroupCount> requested = {32, 32, 5, 32};
    dlg.ResizeTextStores(requested);
    EXPECT_EQ(dlg.curIndex[2], 4);
    dlg.TemplateForward();  // history -> red
    dlg.TemplateForward();  // red -> green
    EXPECT_EQ(dlg.curGroup, 2);
    EXPECT_EQ(WindowText(), u"green four");
}

// Changing the history's capacity while the program runs keeps the newest entries, the
// entry the window is on, and the ring filing new captures in order.
TEST_F(StoreTest, HistoryCapacityChangeKeepsTheNewestAndTheCursor) {
    CKestrioDlg& dlg = StartElsewhere();
    for (int n = 1; n <= 10; ++n) {
        Copy(Numbered(n));
    }
    dlg.OnExecMenu(Res::CmdEntryFirst + 8);  // slot 8 holds serial 8
    ASSERT_EQ(WindowText(), Numbered(8));

    std::array<int32_t, kGroupCount> requested = {4, 32, 32, 32};
    dlg.ResizeTextStores(requested);
    // Serials 7 to 10 survive, each in slot serial mod 4.
    EXPECT_EQ(dlg.histCount, 4);
    EXPECT_EQ(dlg.histNewest, 10 % 4);
    EXPECT_EQ(dlg.texts[0][10 % 4], Numbered(10));
    EXPECT_EQ(dlg.texts[0][7 % 4], Numbered(7));
    EXPECT_EQ(dlg.curIndex[0], 8 % 4);
    EXPECT_EQ(*dlg.CurrentEntry(), Numbered(8));

    Copy(Numbered(11));
    EXPECT_EQ(dlg.histSerial, 11);
    EXPECT_EQ(dlg.histNewest, 11 % 4);
    EXPECT_EQ(dlg.texts[0][11 % 4], Numbered(11));
    EXPECT_EQ(WindowText(), Numbered(11));

    // Growing again: the ring goes on filing serial n into slot n mod 64.
    requested = {64, 32, 32, 32};
    dlg.ResizeTextStores(requested);
    EXPECT_EQ(dlg.histCount, 12);
    EXPECT_EQ(dlg.texts[0][11], Numbered(11));
    EXPECT_EQ(dlg.texts[0][8], Numbered(8));
    Copy(Numbered(12));
    EXPECT_EQ(dlg.histNewest, 12);
    EXPECT_EQ(dlg.histCount, 13);
    EXPECT_EQ(dlg.texts[0][12], Numbered(12));
}

TEST_F(StoreTest, EqualityTestsCompareExactly) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"abc");
    Copy(u"ABC");
    Copy(u"abc\r\n");
    EXPECT_EQ(dlg.histSerial, 3);
    EXPECT_TRUE(dlg.SameAsNewest(u"abc\r\n"));
    EXPECT_FALSE(dlg.SameAsNewest(u"abc"));
    EXPECT_TRUE(dlg.SameAsDisplay(u"abc\r\n"));
    // Another group current: the newest is no longer what is displayed.
    dlg.TemplateForward();
    EXPECT_FALSE(dlg.SameAsDisplay(u"abc\r\n"));
    EXPECT_TRUE(dlg.SameAsNewest(u"abc\r\n"));
    // No group current: nothing is the same as the display.
    dlg.ShowNonText(u"");
    EXPECT_FALSE(dlg.SameAsDisplay(u""));
    EXPECT_EQ(dlg.CurrentEntry(), nullptr);
}

}  // namespace
}  // namespace kestrio
