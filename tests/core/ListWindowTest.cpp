// The list window on the simulated desktop: its rows for the history and the templates,
// the selection and scroll position, where it is placed, and when it hides.
#include <string>
#include <vector>

#include "KestrioTest.h"
#include "ui/KestrioList.h"

namespace kestrio {
namespace {

// Drives the history and template hot keys on a simulated desktop and compares the list window's
// rows, selection, scroll position and rectangle with values worked out by hand. A test captures
// texts through the clipboard, presses a chord, then reads the list straight from the simulator.
// The first step fills and shows the list; while it stays shown, a later step just moves the
// selection. A tick with the chord released hides it and leaves it dirty, so the next step fills
// it again. History rows run from the oldest serial, template rows from the highest index.
class ListWindowTest : public KestrioTest {
protected:
    const sim::SimWindow& List() { return sim.Window(sim.ListWindow()); }
    const sim::SimControl& Box() { return sim.Control(sim.ListBoxControl()); }
    const std::vector<std::u16string>& Rows() { return Box().rows; }

    // Started, working elsewhere, with `count` texts captured: "text 1" ... "text count".
    CKestrioDlg& StartWithCaptures(int count) {
        CKestrioDlg& dlg = StartJoined();
        WorkElsewhere();
        for (int i = 1; i <= count; ++i) {
            // The tick after each copy lets the announced change be read before the next one.
            // Serial i lands in slot i % 32, so 40 captures end in slot 8.
            sim.CopyText(u"text " + Format16("%d", i));
            sim.Tick();
        }
        return dlg;
    }
    // ASSERT_TRUE needs a void function and on failure leaves just this helper; the calling test
    // goes on.
    void HistoryPrior() { ASSERT_TRUE(sim.PressHotKey(Mod::Control, Vk::Up)); }
    void HistoryNext() { ASSERT_TRUE(sim.PressHotKey(Mod::Control, Vk::Down)); }
    void GroupNext() { ASSERT_TRUE(sim.PressHotKey(Mod::Control, Vk::Right)); }
    void PlaceMain(CKestrioDlg& dlg, Rect rect) {
        dlg.windowRect = rect;
        sim.SetWindowPlacement(sim.MainWindow(), dlg.windowPlacement);
    }
};

TEST_F(ListWindowTest, HiddenWithPlaceholdersUntilTheFirstStep) {
    StartJoined();
    EXPECT_FALSE(List().visible);
    // Rows present from start-up; the first step replaces them.
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"hoge", u"foo"}));
}

TEST_F(ListWindowTest, HistoryRowsAfterTheRingWrapped) {
    CKestrioDlg& dlg = StartWithCaptures(40);
    ASSERT_EQ(dlg.histSerial, 40);
    ASSERT_EQ(dlg.curIndex[0], 8);
    HistoryPrior();  // serial 39
    ASSERT_EQ(Rows().size(), 32u);
    // 32 slots hold serials 9 to 40, so a row is the serial minus 9: serial 39 is row 30.
    EXPECT_EQ(Rows().front(), u"09 [14:05] text 9");
    EXPECT_EQ(Rows().back(), u"40 [14:05] text 40");
    EXPECT_EQ(Box().curSel, 30);
    EXPECT_TRUE(List().visible);

    HistoryNext();  // back to slot 8, serial 40: the last row
    EXPECT_EQ(Box().curSel, 31);
    // Slot 9 holds the oldest serial, 9: the first row.
    for (int i = 0; i < 31; ++i) {
        HistoryPrior();
    }
    ASSERT_EQ(dlg.curIndex[0], 9);
    EXPECT_EQ(Box().curSel, 0);
    EXPECT_EQ(Box().topIndex, 0);
}

TEST_F(ListWindowTest, OnlyTheFirstEntry) {
    CKestrioDlg& dlg = StartJoined();  // an empty clipboard: no group
    ASSERT_EQ(dlg.curGroup, -1);
    HistoryPrior();
    // Slots never filled get no row, and a step back from "no group" lands on entry 0.
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"00 [14:05] Kestrio-1.1.21"}));
    EXPECT_EQ(Box().curSel, 0);
}

TEST_F(ListWindowTest, SerialsOfThreeDigitsAreShownWhole) {
    StartWithCaptures(100);
    HistoryPrior();
    HistoryNext();
    ASSERT_FALSE(Rows().empty());
    EXPECT_EQ(Rows().back().substr(0, 4), u"100 ");
    // After 100 captures the oldest serial left is 100 - 31 = 69.
    EXPECT_EQ(Rows().front().substr(0, 3), u"69 ");
}

TEST_F(ListWindowTest, RowsAreCleanedAndCut) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    sim.CopyText(u"a\r\n\tb  c");
    sim.Tick();
    sim.CopyText(std::u16string(300, u'x'));
    sim.Tick();
    sim.CopyText(u"   indented");
    sim.Tick();
    ASSERT_EQ(dlg.histSerial, 3);
    HistoryPrior();
    ASSERT_EQ(Rows().size(), 4u);
    // The line break becomes one bar, the tab a space, and the two spaces shrink to one.
    EXPECT_EQ(Rows()[1], u"01 [14:05] a| b c");
    // The cut at 256 characters counts the text alone, not the serial and time before it.
    EXPECT_EQ(Rows()[2], u"02 [14:05] " + std::u16string(256, u'x'));
    EXPECT_EQ(Rows()[3], u"03 [14:05] indented");
}

// The row is 31 minus the index, so index 0 is row 31. Down, which raises the slot in the history,
// lowers the index here and wraps from 0 to 31.
TEST_F(ListWindowTest, TemplateRowsRunFromTheHighestIndex) {
    CKestrioDlg& dlg = StartWithCaptures(1);
    dlg.texts[1][31] = u"last\tone";
    dlg.texts[1][0] = u"first";
    GroupNext();  // the red group, index 0
    ASSERT_EQ(dlg.curGroup, 1);
    ASSERT_EQ(Rows().size(), 32u);
    EXPECT_EQ(Rows().front(), u"31: last one");
    EXPECT_EQ(Rows()[1], u"30: ");
    EXPECT_EQ(Rows().back(), u"00: first");
    EXPECT_EQ(Box().curSel, 31);
    EXPECT_EQ(dlg.listWnd->OnCtlColor(sim.ListWindow(), CtlColor::Dlg), 0x9696FF);
    // No value means the list box gets no colour of its own, unlike the window around it.
    EXPECT_EQ(dlg.listWnd->OnCtlColor(sim.ListBoxControl(), CtlColor::ListBox), std::nullopt);
    // The step that wraps to index 31 selects the first row.
    HistoryNext();
    ASSERT_EQ(dlg.curIndex[1], 31);
    EXPECT_EQ(Box().curSel, 0);
}

TEST_F(ListWindowTest, AboveWhenThereIsMoreRoomAbove) {
    CKestrioDlg& dlg = StartWithCaptures(1);
    // The default place, the bottom-right corner of the 1024 x 768 screen.
    ASSERT_EQ(dlg.windowRect, (Rect{624, 688, 1024, 768}));
    HistoryPrior();
    // There are 688 pixels above the window and 768 - 768 = 0 below, so the list of height 100
    // starts at 688 - 100 = 588.
    EXPECT_EQ(List().placement.normalPosition, (Rect{624, 588, 1024, 688}));
    EXPECT_TRUE(List().visible);
    EXPECT_TRUE(List().topmost);
    EXPECT_TRUE(List().exStyle & ExStyle::Layered);
    EXPECT_TRUE(List().exStyle & ExStyle::Transparent);
    EXPECT_EQ(List().alpha, 200);
    EXPECT_EQ(Box().rect, (Rect{4, 3, 4 + 393, 3 + 94}));
    // Showing the list must not take the focus from the program the user works in.
    EXPECT_NE(sim.GetForegroundWindow(), sim.ListWindow());
}

// A tie goes below: 344 above equals 768 - 424 = 344. In the last case 345 above beats 768 - 425 =
// 343, so the list starts at 345 - 100 = 245.
TEST_F(ListWindowTest, BelowWhenThereIsMoreRoomBelowOrTheSame) {
    struct Case {
        Rect main;
        Rect list;
    } cases[] = {
        {{0, 0, 400, 80}, {0, 80, 400, 180}},
        {{100, 344, 500, 424}, {100, 424, 500, 524}},  // 344 above, 344 below
        {{100, 345, 500, 425}, {100, 245, 500, 345}},  // one more above
    };
    for (const auto& c : cases) {
        // Each case has its own desktop, so no shown list or earlier placement carries over. The
        // key helpers press on the fixture's desktop, hence the direct HistoryBackward() call.
        SimSession desk;
        CKestrioDlg& dlg = desk.Start();
        desk.Tick();
        dlg.windowRect = c.main;
        desk.SetWindowPlacement(desk.MainWindow(), dlg.windowPlacement);
        dlg.HistoryBackward();
        EXPECT_EQ(desk.Window(desk.ListWindow()).placement.normalPosition, c.list)
            << c.main.top << ".." << c.main.bottom;
    }
}

TEST_F(ListWindowTest, TopIndexCentresTheSelection) {
    CKestrioDlg& dlg = StartWithCaptures(20);
    ASSERT_EQ(sim.listItemHeight, 13);
    HistoryPrior();  // serial 19, row 19
    EXPECT_EQ(Box().curSel, 19);
    EXPECT_EQ(Box().topIndex, 16);  // 100 / 13 = 7 visible rows, 3 above the selection
    for (int i = 0; i < 17; ++i) {
        HistoryPrior();
    }
    ASSERT_EQ(dlg.curIndex[0], 2);
    // Row 2 minus 3 would be -1; the top index stops at 0.
    EXPECT_EQ(Box().topIndex, 0);
}

TEST_F(ListWindowTest, ZeroHeightList) {
    CKestrioDlg& dlg = StartWithCaptures(5);
    // The margins take 6 from the height, so 0 would give -6 without a lower limit. No row fits,
    // so none is kept above the selection and the top index equals it.
    dlg.settings.listHeight = 0;
    HistoryPrior();
    EXPECT_EQ(List().placement.normalPosition.Height(), 0);
    EXPECT_EQ(Box().rect.Height(), 0) << "no negative list box";
    EXPECT_EQ(Box().topIndex, Box().curSel);
}

TEST_F(ListWindowTest, ShownListKeepsItsRowsUntilHidden) {
    CKestrioDlg& dlg = StartWithCaptures(3);
    // Ctrl must be down before the ticks below, or the tick that reads "text 4" would find the
    // chord released and hide the list.
    sim.KeyDown(Vk::Control);
    sim.Tick();
    HistoryPrior();
    // A copy on purpose: a reference would follow the box, and the later comparison would prove
    // nothing.
    const std::vector<std::u16string> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    // A capture while the list is shown does not change its rows; the next step only
    // moves the selection.
    sim.CopyText(u"text 4");
    sim.Tick();
    HistoryPrior();
    EXPECT_EQ(Rows(), rows);
    EXPECT_TRUE(List().visible);

    // Releasing the chord hides it; the next step fills it anew.
    sim.KeyUp(Vk::Control);
    sim.Tick();
    EXPECT_FALSE(List().visible);
    EXPECT_TRUE(dlg.listDirty);
    HistoryPrior();
    EXPECT_EQ(Rows().size(), 5u);
    EXPECT_TRUE(List().visible);
}

TEST_F(ListWindowTest, NoGroupLeavesTheListAlone) {
    CKestrioDlg& dlg = StartJoined();
    ASSERT_EQ(dlg.curGroup, -1);
    // The call log must not grow: without a group, UpdateListWindow() returns before it asks the
    // desktop for anything.
    const size_t before = sim.calls.size();
    dlg.UpdateListWindow();
    EXPECT_EQ(sim.calls.size(), before);
    EXPECT_FALSE(List().visible);
    EXPECT_EQ(Rows().size(), 2u);
}

}  // namespace
}  // namespace kestrio
