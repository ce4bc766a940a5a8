// Browsing the history and the template groups, menu choices, and edits in the window.
#include <string>
#include <vector>

#include "KestrioTest.h"

namespace kestrio {
namespace {

class BrowseTest : public KestrioTest {
protected:
};

// Page Up goes one slot older and Page Down one newer, both wrapping at the ends of the
// slots in use.
TEST_F(BrowseTest, HistoryStepsWrapAround) {
    CKestrioDlg& dlg = StartElsewhere();
    for (int n = 1; n <= 3; ++n) {
        Copy(Numbered(n));
    }
    FocusWindow();
    struct Step {
        uint32_t key;
        int32_t slot;
        std::u16string shown;
        std::string trace;
    };
    const std::vector<Step> steps = {
        {Vk::Next, 0, std::u16string(kTipText), "HistoryForward():0,0\n"},
        {Vk::Prior, 3, Numbered(3), "HistoryBackward():0,3\n"},
        {Vk::Prior, 2, Numbered(2), "HistoryBackward():0,2\n"},
        {Vk::Prior, 1, Numbered(1), "HistoryBackward():0,1\n"},
        {Vk::Prior, 0, std::u16string(kTipText), "HistoryBackward():0,0\n"},
        {Vk::Prior, 3, Numbered(3), "HistoryBackward():0,3\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.trace);
        const size_t before = CountTraces(step.trace);
        EXPECT_TRUE(sim.PressKey(step.key));
        EXPECT_EQ(dlg.curIndex[0], step.slot);
        EXPECT_EQ(WindowText(), step.shown);
        EXPECT_EQ(CountTraces(step.trace), before + 1);
    }
    EXPECT_EQ(dlg.displaySource, DisplaySource::Chosen);
    EXPECT_EQ(dlg.histSerial, 3);
}

TEST_F(BrowseTest, SingleHistoryEntryStaysOnSlotZero) {
    CKestrioDlg& dlg = StartJoined();  // empty clipboard: a notice, no group
    FocusWindow();
    sim.PressKey(Vk::Prior);
    EXPECT_EQ(WindowText(), std::u16string(kTipText));
    sim.PressKey(Vk::Prior);
    EXPECT_EQ(dlg.curIndex[0], 0);
    sim.PressKey(Vk::Next);
    EXPECT_EQ(dlg.curIndex[0], 0);
    EXPECT_EQ(WindowText(), std::u16string(kTipText));
}

// With the ring full, the oldest entry is just after the newest: one step older from the
// oldest wraps to the newest.
TEST_F(BrowseTest, FullRingWrapsFromOldestToNewest) {
    CKestrioDlg& dlg = StartElsewhere();
    for (int n = 1; n <= 40; ++n) {
        Copy(Numbered(n));
    }
    ChooseMenuEntry(Res::CmdEntryFirst + 9);
    ASSERT_EQ(WindowText(), Numbered(9));
    PressHotKey(kDefaultHotKeys[0]);  // history prior
    EXPECT_EQ(dlg.curIndex[0], 8);
    EXPECT_EQ(WindowText(), Numbered(40));
    EXPECT_EQ(sim.ClipboardText(), Numbered(40));
    EXPECT_EQ(sim.Balloon(), u"40 [14:05]");
}

// In the templates the same keys move the other way through the indexes, and wrap too.
TEST_F(BrowseTest, TemplateStepsWrapAround) {
    CKestrioDlg& dlg = StartElsewhere();
    for (int i = 0; i < 32; ++i) {
        dlg.texts[1][static_cast<size_t>(i)] = Numbered(i);
    }
    ChooseMenuEntry(Res::CmdEntryFirst + 0x100 + 31);
    ASSERT_EQ(dlg.curGroup, 1);
    ASSERT_EQ(WindowText(), Numbered(31));

    PressHotKey(kDefaultHotKeys[0]);  // history prior
    EXPECT_EQ(dlg.curIndex[1], 0);
    EXPECT_EQ(WindowText(), Numbered(0));
    EXPECT_EQ(CountTraces("HistoryBackward():1,0\n"), 1u);
    sim.Tick();
    PressHotKey(kDefaultHotKeys[1]);  // history next
    EXPECT_EQ(dlg.curIndex[1], 31);
    EXPECT_EQ(WindowText(), Numbered(31));
    EXPECT_EQ(CountTraces("HistoryForward():1,31\n"), 1u);
    sim.Tick();
    PressHotKey(kDefaultHotKeys[1]);
    EXPECT_EQ(dlg.curIndex[1], 30);
    EXPECT_EQ(sim.ClipboardText(), Numbered(30));
    EXPECT_EQ(WindowColor(), kRed);
}

// Group next cycles history, red, green, blue; group prior the other way. Each group keeps
// its cursor, and the window takes the group's colour.
TEST_F(BrowseTest, GroupStepsCycleAndKeepEachCursor) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"newest");
    dlg.texts[1][0] = u"red 0";
    dlg.texts[2][0] = u"green 0";
    dlg.texts[3][5] = u"blue 5";
    dlg.curIndex[3] = 5;

    struct Step {
        int32_t hotKey;
        int32_t group;
        uint32_t color;
        std::u16string shown;
    };
    const std::vector<Step> steps = {
        {kDefaultHotKeys[3], 1, kRed, u"red 0"},   {kDefaultHotKeys[3], 2, kGreen, u"green 0"},
        {kDefaultHotKeys[3], 3, kBlue, u"blue 5"}, {kDefaultHotKeys[3], 0, kWhite, u"newest"},
        {kDefaultHotKeys[2], 3, kBlue, u"blue 5"}, {kDefaultHotKeys[2], 2, kGreen, u"green 0"},
        {kDefaultHotKeys[2], 1, kRed, u"red 0"},   {kDefaultHotKeys[2], 0, kWhite, u"newest"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "to group " << step.group);
        PressHotKey(step.hotKey);
        EXPECT_EQ(dlg.curGroup, step.group);
        EXPECT_EQ(WindowText(), step.shown);
        EXPECT_EQ(WindowColor(), step.color);
        // Outside the focus mode the entry goes on the clipboard at once.
        EXPECT_EQ(sim.ClipboardText(), step.shown);
        sim.Tick();
    }
    EXPECT_EQ(CountTraces("TemplateBackward():3,5\n"), 1u);
    EXPECT_EQ(CountTraces("TemplateBackward():0,1\n"), 1u);
    EXPECT_EQ(CountTraces("TemplateForward"), 0u);
    EXPECT_EQ(dlg.histSerial, 1);  // the writes came back and filed nothing
}

TEST_F(BrowseTest, GroupStepsFromNoGroupGoToTheHistory) {
    CKestrioDlg& dlg = StartElsewhere();  // empty clipboard: no group
    ASSERT_EQ(dlg.curGroup, -1);
    PressHotKey(kDefaultHotKeys[2]);
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(WindowText(), std::u16string(kTipText));
    dlg.ShowNonText(u"");
    PressHotKey(kDefaultHotKeys[3]);
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(WindowColor(), kWhite);
}

// After a notice the first Page Up shows the history entry under its cursor; only the
// second moves it.
TEST_F(BrowseTest, AfterANoticeFirstStepShowsWithoutMoving) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(Numbered(1));
    Copy(Numbered(2));
    sim.CopyFiles({u"C:\\f.txt"});
    sim.Tick();
    ASSERT_EQ(dlg.curGroup, -1);
    FocusWindow();
    sim.PressKey(Vk::Prior);
    EXPECT_EQ(dlg.curIndex[0], 2);
    EXPECT_EQ(WindowText(), Numbered(2));
    EXPECT_EQ(WindowColor(), kWhite);
    sim.PressKey(Vk::Prior);
    EXPECT_EQ(dlg.curIndex[0], 1);
    EXPECT_EQ(WindowText(), Numbered(1));
    // The file list shown before was not committed anywhere.
    EXPECT_EQ(dlg.texts[0][2], Numbered(2));
}

TEST_F(BrowseTest, MenuEntryBlueFiveBecomesCurrent) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"on the clipboard");
    dlg.texts[3][5] = u"blue five";
    ChooseMenuEntry(0xD300 + 5);
    EXPECT_EQ(CountTraces("OnExecMenu(773)\n"), 1u);
    EXPECT_EQ(dlg.curGroup, 3);
    EXPECT_EQ(dlg.curIndex[3], 5);
    EXPECT_EQ(WindowText(), u"blue five");
    EXPECT_EQ(WindowColor(), kBlue);
    EXPECT_EQ(sim.Balloon(), u"B05");
    EXPECT_EQ(dlg.displaySource, DisplaySource::Chosen);
    // A menu choice outside the focus mode does not write the clipboard itself.
    EXPECT_EQ(sim.ClipboardText(), u"on the clipboard");
}

// Chosen while the window has the focus, the entry goes to the clipboard when the
// foreground is handed back to the other program.
TEST_F(BrowseTest, MenuEntryInTheWindowReachesTheClipboardWhenFocusReturns) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"on the clipboard");
    dlg.texts[2][3] = u"green three";
    FocusWindow();
    ChooseMenuEntry(0xD200 + 3);
    EXPECT_EQ(WindowText(), u"green three");
    EXPECT_EQ(sim.GetForegroundWindow(), other);
    sim.Tick();
    EXPECT_EQ(sim.ClipboardText(), u"green three");
}

// A number that matches no group leaves the group and cursors as they were; with no group
// current there is nothing to show, and the notice stays.
TEST_F(BrowseTest, MenuNumberMatchingNoGroup) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(Numbered(1));
    Copy(Numbered(2));
    sim.CopyFiles({u"C:\\f.txt"});
    sim.Tick();
    ASSERT_EQ(dlg.curGroup, -1);
    const std::u16string notice = WindowText();

    ChooseMenuEntry(0xD400);
    EXPECT_EQ(CountTraces("OnExecMenu(1024)\n"), 1u);
    // A history slot that is not in use matches nothing either.
    ChooseMenuEntry(Res::CmdEntryFirst + 20);
    EXPECT_EQ(CountTraces("OnExecMenu(20)\n"), 1u);
    EXPECT_EQ(dlg.curGroup, -1);
    EXPECT_EQ(WindowText(), notice);
    EXPECT_EQ(WindowColor(), kGrey);
    EXPECT_EQ(dlg.curIndex[0], 2);

    // With a group current the rest runs on the current entry.
    ChooseMenuEntry(Res::CmdEntryFirst + 1);
    ASSERT_EQ(WindowText(), Numbered(1));
    ChooseMenuEntry(0xD400);
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(dlg.curIndex[0], 1);
    EXPECT_EQ(WindowText(), Numbered(1));
}

// What the user typed is stored into the entry before a step moves away from it.
TEST_F(BrowseTest, TypedTextIsCommittedBeforeEachStep) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"newest");
    FocusWindow();
    PressHotKey(kDefaultHotKeys[3]);  // red, index 0
    ASSERT_EQ(dlg.curGroup, 1);
    sim.TypeText(u"typed into red");
    EXPECT_EQ(dlg.displaySource, DisplaySource::Chosen);
    EXPECT_EQ(CountTraces("OnEnChangeEdit\n"), 1u);

    sim.PressKey(Vk::Next);
    EXPECT_EQ(dlg.texts[1][0], u"typed into red");
    EXPECT_EQ(WindowText(), u"");
    sim.PressKey(Vk::Prior);
    EXPECT_EQ(WindowText(), u"typed into red");

    sim.TypeText(u"typed again");
    PressHotKey(kDefaultHotKeys[2]);  // back to the history
    EXPECT_EQ(dlg.texts[1][0], u"typed again");
}

// An edited history entry keeps its serial and capture time.
TEST_F(BrowseTest, EditedHistoryEntryKeepsSerialAndTime) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"original");
    sim.Advance(120000);
    FocusWindow();
    sim.TypeText(u"edited");
    sim.PressKey(Vk::Prior);
    sim.PressKey(Vk::Next);
    EXPECT_EQ(WindowText(), u"edited");
    EXPECT_EQ(dlg.texts[0][1], u"edited");
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(sim.Balloon(), u"01 [14:05]");
}

// In the focus mode steps change only the window; the entry shown goes to the clipboard
// when the focus leaves, and comes back without filing anything.
TEST_F(BrowseTest, FocusModeStepsWriteTheClipboardWhenTheFocusGoes) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(Numbered(1));
    Copy(Numbered(2));
    FocusWindow();
    const size_t writes = CountTraces("SetTextToClipboard\n");
    sim.PressKey(Vk::Prior);
    EXPECT_EQ(WindowText(), Numbered(1));
    EXPECT_EQ(sim.ClipboardText(), Numbered(2));
    EXPECT_EQ(CountTraces("SetTextToClipboard\n"), writes);

    WorkElsewhere();
    EXPECT_EQ(sim.ClipboardText(), Numbered(1));
    sim.Tick();
    EXPECT_EQ(dlg.histSerial, 2);
    EXPECT_EQ(WindowText(), Numbered(1));
}

}  // namespace
}  // namespace kestrio
