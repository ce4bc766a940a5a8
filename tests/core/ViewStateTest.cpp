// The focus modes on the simulated desktop: what each mode looks like, what reaches the
// desktop when the view is applied again, and what happens when the focus comes and goes.
#include <algorithm>
#include <string>

#include "KestrioTest.h"

namespace kestrio {
namespace {

using sim::SimWindow;

// Drives the program on a simulated desktop through ticks, key presses, copies and window
// activations, then checks the mode it lands in and what the main window looks like. Most tests
// start joined and use WorkElsewhere() to take the focus away, which ends in FocusMode::None. What
// reached the desktop is read from logs in the shared sim object: platform calls, traces and
// written files. These logs also hold what the start-up left behind, so a test notes the size of a
// log or clears it just before the step it measures.
class ViewStateTest : public KestrioTest {
protected:
    const SimWindow& Main() { return sim.Window(sim.MainWindow()); }
    // Counts exact matches of the name from position from to the end of the log. The position must
    // come from sim.calls.size() taken earlier in the same test; clearing the log in between would
    // leave it past the end.
    size_t CountCalls(const std::string& name, size_t from) const {
        return static_cast<size_t>(
            std::count(sim.calls.begin() + static_cast<ptrdiff_t>(from), sim.calls.end(), name));
    }
    // Starts with a text on the clipboard, so that the history is current after the join.
    CKestrioDlg& StartWithText(const std::u16string& text) {
        sim.CopyText(text);
        return StartJoined();
    }
};

TEST_F(ViewStateTest, StartsInFocusModeOpaqueAndTopmost) {
    CKestrioDlg& dlg = StartJoined();
    EXPECT_EQ(dlg.focusMode, FocusMode::Focus);
    EXPECT_FALSE(Main().exStyle & ExStyle::Transparent);
    EXPECT_TRUE(Main().topmost);
    EXPECT_FALSE(sim.TracesContaining("SetViewState():focus").empty());
}

TEST_F(ViewStateTest, ModeNoneIsLayeredTransparentAndFollowsTheDistance) {
    CKestrioDlg& dlg = StartJoined();
    // The distance is fixed before the focus goes, as the opacity expected below depends on it.
    // The tick after the move brings mouseDistance up to date.
    sim.MoveCursor({0, 0});
    sim.Tick();
    ASSERT_EQ(dlg.mouseDistance, 100);
    const size_t before = sim.calls.size();
    WorkElsewhere();
    EXPECT_EQ(dlg.focusMode, FocusMode::None);
    EXPECT_TRUE(Main().exStyle & ExStyle::Layered);
    EXPECT_TRUE(Main().exStyle & ExStyle::Transparent);
    // Entering the mode applies 0 at once, then the distance opacity.
    EXPECT_EQ(CountCalls("SetLayeredWindowAttributes", before), 2u);
    EXPECT_EQ(Main().alpha, 100);
    EXPECT_EQ(sim.TracesContaining("SetViewState():none").size(), 1u);
}

TEST_F(ViewStateTest, EnteringModeNoneWithDistanceOpacityZeroAppliesOnlyZero) {
    CKestrioDlg& dlg = StartJoined();
    // With both settings at 0 the distance opacity is 0 too, equal to the value applied on entry,
    // so the second of the two usual opacity calls drops out.
    dlg.settings.alphaMouse = 0;
    dlg.settings.alphaDefault = 0;
    const size_t before = sim.calls.size();
    WorkElsewhere();
    EXPECT_EQ(CountCalls("SetLayeredWindowAttributes", before), 1u);
    EXPECT_EQ(Main().alpha, 0);
}

TEST_F(ViewStateTest, SecondCallWithoutChangeMakesNoPlatformCall) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    // Both fields get a value that surely differs from the current one, whatever the start left
    // there. The first call then has something to apply, and the second sees the same state and
    // must stay silent.
    dlg.curGroup = dlg.curGroup == 1 ? 2 : 1;
    dlg.mouseDistance = dlg.mouseDistance == 50 ? 40 : 50;
    const size_t first = sim.calls.size();
    dlg.SetViewState();
    EXPECT_GT(sim.calls.size(), first);
    const size_t second = sim.calls.size();
    dlg.SetViewState();
    EXPECT_EQ(sim.calls.size(), second);
}

TEST_F(ViewStateTest, DistanceChangeReappliesOnlyAChangedByte) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    dlg.mouseDistance = 0;
    dlg.SetViewState();
    // The opacities here fit 30 + 70 * distance / 100, cut to a whole number: distance 0 gives 30,
    // 1 gives 30.7 and so 30, and 50 gives 65.
    ASSERT_EQ(Main().alpha, 30);
    // Distance 1 still rounds down to 30: nothing to apply.
    dlg.mouseDistance = 1;
    size_t before = sim.calls.size();
    dlg.SetViewState();
    EXPECT_EQ(sim.calls.size(), before);
    dlg.mouseDistance = 50;
    before = sim.calls.size();
    dlg.SetViewState();
    EXPECT_EQ(CountCalls("SetLayeredWindowAttributes", before), 1u);
    // The opacity call counted above is the whole difference: style and topmost position are not
    // applied again when just the distance changes.
    EXPECT_EQ(sim.calls.size(), before + 1);
    EXPECT_EQ(Main().alpha, 65);
}

TEST_F(ViewStateTest, ActiveModeOpacityWrapsAndStaysTransparentWhenNearlyInvisible) {
    struct Case {
        int32_t alphaActive;
        uint8_t alpha;
        // The setting is wider than the byte that is applied, so 300 comes out as 300 - 256 = 44.
        // The last three rows pin the limit for letting clicks through: 2 still takes them, 1 and
        // 0 do not.
        bool transparent;
    } cases[] = {{200, 200, false}, {300, 44, false}, {2, 2, false}, {1, 1, true}, {0, 0, true}};
    for (const auto& c : cases) {
        // Each case gets a desktop of its own instead of the fixture's sim, so no mode or opacity
        // applied by the previous row can hide a missing call.
        SimSession desk;
        CKestrioDlg& dlg = desk.Start();
        desk.Tick();
        // Set before Control goes down, so that entering the active mode already uses this value.
        dlg.settings.alphaActive = c.alphaActive;
        desk.Activate(desk.CreateForeignWindow("editor"));
        desk.KeyDown(Vk::Control);
        desk.Tick();
        ASSERT_EQ(dlg.focusMode, FocusMode::Active);
        const SimWindow& main = desk.Window(desk.MainWindow());
        EXPECT_EQ(main.alpha, c.alpha) << c.alphaActive;
        EXPECT_EQ((main.exStyle & ExStyle::Transparent) != 0, c.transparent) << c.alphaActive;
        EXPECT_TRUE(main.topmost);
    }
}

TEST_F(ViewStateTest, ReenteringActiveModeAppliesEverythingAgain) {
    // Goes through the active mode once and back to none, so that the entry measured below is a
    // repeat with unchanged settings.
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    sim.KeyDown(Vk::Control);
    sim.Tick();
    ASSERT_EQ(dlg.focusMode, FocusMode::Active);
    sim.KeyUp(Vk::Control);
    sim.Tick();
    ASSERT_EQ(dlg.focusMode, FocusMode::None);
    // Another window goes on top meanwhile.
    sim.Activate(sim.CreateForeignWindow("browser"));
    // Taken after the browser is activated, so that the counts cover the second entry alone.
    const size_t before = sim.calls.size();
    sim.KeyDown(Vk::Control);
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::Active);
    EXPECT_EQ(CountCalls("ModifyStyleEx", before), 1u);
    EXPECT_GE(CountCalls("SetLayeredWindowAttributes", before), 1u);
    EXPECT_EQ(CountCalls("SetWindowPosTopmost", before), 1u);
    // Applying the topmost position again is what brings the window back in front of the browser;
    // skipping it as unchanged would leave the window covered.
    EXPECT_EQ(sim.ZOrder().front(), sim.MainWindow());
    EXPECT_EQ(Main().alpha, 200);
}

TEST_F(ViewStateTest, GroupChangeRepaintsBothWindows) {
    CKestrioDlg& dlg = StartWithText(u"entry");
    ASSERT_EQ(dlg.curGroup, 0);
    const int mainBefore = Main().invalidations;
    const int listBefore = sim.Window(sim.ListWindow()).invalidations;
    // -1 stands for no group, a change from the history group 0 that the copied text made current.
    dlg.curGroup = -1;
    dlg.SetViewState();
    EXPECT_GT(Main().invalidations, mainBefore);
    EXPECT_GT(sim.Window(sim.ListWindow()).invalidations, listBefore);
    EXPECT_EQ(dlg.lastGroup, -1);
    // No change, no repaint.
    const int mainAfter = Main().invalidations;
    dlg.SetViewState();
    EXPECT_EQ(Main().invalidations, mainAfter);
}

TEST_F(ViewStateTest, LeavingWithAChosenOrTypedTextPutsItOnTheClipboardAndSaves) {
    CKestrioDlg& dlg = StartWithText(u"first");
    ASSERT_EQ(dlg.curGroup, 0);
    sim.TypeText(u"first, edited");
    ASSERT_EQ(dlg.displaySource, DisplaySource::Chosen);
    // Drops files written so far, so that a data file found below can only come from losing the
    // focus.
    sim.files.clear();
    WorkElsewhere();
    EXPECT_EQ(sim.ClipboardText(), u"first, edited");
    // The edit replaces the text of the current entry in place, besides going to the clipboard.
    EXPECT_EQ(dlg.texts[0][static_cast<size_t>(dlg.curIndex[0])], u"first, edited");
    EXPECT_TRUE(sim.files.count(kDataFileName));
    EXPECT_EQ(sim.TracesContaining("LostFocus").size(), 1u);
}

TEST_F(ViewStateTest, LeavingAfterAHeldBackCaptureShowsIt) {
    CKestrioDlg& dlg = StartWithText(u"first");
    ASSERT_EQ(dlg.focusMode, FocusMode::Focus);
    sim.CopyText(u"copied while typing");
    sim.Tick();
    // Filed, but the window keeps what the user is working on.
    EXPECT_EQ(WindowText(), u"first");
    // HeldCapture marks that a newer text waits behind the one in the window. On leaving, that
    // text is shown, and the old "first" is not written back over the copy.
    ASSERT_EQ(dlg.displaySource, DisplaySource::HeldCapture);
    WorkElsewhere();
    EXPECT_EQ(WindowText(), u"copied while typing");
    EXPECT_EQ(sim.ClipboardText(), u"copied while typing");
}

TEST_F(ViewStateTest, LeavingWithClipboardTextWritesNothing) {
    CKestrioDlg& dlg = StartWithText(u"first");
    ASSERT_EQ(dlg.displaySource, DisplaySource::Clipboard);
    // Writing to the clipboard would make the program its owner, so an unchanged owner backs up
    // the call count and the missing trace.
    const WindowHandle owner = sim.ClipboardOwner();
    sim.files.clear();
    const size_t before = sim.calls.size();
    WorkElsewhere();
    EXPECT_EQ(CountCalls("SetClipboardData", before), 0u);
    EXPECT_EQ(sim.ClipboardOwner(), owner);
    EXPECT_TRUE(sim.TracesContaining("SetTextToClipboard").empty());
    // The data file is still saved, the history being current.
    EXPECT_TRUE(sim.files.count(kDataFileName));
}

TEST_F(ViewStateTest, LeavingWithoutAGroupNeitherCommitsNorSaves) {
    CKestrioDlg& dlg = StartJoined();  // an empty clipboard: a notice, no group
    ASSERT_EQ(dlg.curGroup, -1);
    // Without a current group there is no entry to commit to, and the save that otherwise comes
    // with leaving is skipped as well; the mode still changes.
    sim.files.clear();
    WorkElsewhere();
    EXPECT_FALSE(sim.files.count(kDataFileName));
    EXPECT_EQ(dlg.focusMode, FocusMode::None);
}

TEST_F(ViewStateTest, GettingTheFocusCountsOnlyOnceJoined) {
    // Start() runs no tick, so the program has not joined the clipboard chain yet.
    CKestrioDlg& dlg = Start();
    const WindowHandle editor = sim.CreateForeignWindow("editor");
    sim.Activate(editor);
    ASSERT_EQ(dlg.focusMode, FocusMode::None);
    sim.traces.clear();
    sim.Activate(sim.MainWindow());
    // Not joined yet: the activation changes nothing.
    EXPECT_EQ(dlg.focusMode, FocusMode::None);
    EXPECT_TRUE(sim.TracesContaining("GetFocus").empty());
    // The activation message did arrive, so the unchanged mode comes from the missing join and not
    // from a lost message.
    EXPECT_EQ(sim.TracesContaining("OnActivate:1").size(), 1u);
    // The join tick's focus tracking finds the window active with the focus in the edit.
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::Focus);
    EXPECT_EQ(sim.TracesContaining("GetFocus").size(), 1u);
    EXPECT_FALSE(Main().exStyle & ExStyle::Transparent);
}

TEST_F(ViewStateTest, ClickActivationEntersFocusMode) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    // The second argument makes this an activation by mouse click, traced as 2 where a plain
    // activation gives 1. Both lead to focus mode, where the window is fully opaque at 255.
    sim.Activate(sim.MainWindow(), true);
    EXPECT_EQ(dlg.focusMode, FocusMode::Focus);
    EXPECT_EQ(sim.TracesContaining("OnActivate:2").size(), 1u);
    EXPECT_EQ(Main().alpha, 255);
}

TEST_F(ViewStateTest, ActivationWithANewCaptureWaitsForTheRejoin) {
    CKestrioDlg& dlg = StartWithText(u"first");
    WorkElsewhere();
    // Copied while the program was out of the chain's reach: the activation finds it.
    dlg.LeaveClipboardChain(false);
    sim.CopyText(u"second");
    sim.Activate(sim.MainWindow());
    // Filing the new text leaves a join due, and focus mode is put off until that is done,
    // although the window is already active.
    EXPECT_EQ(dlg.focusMode, FocusMode::None);
    EXPECT_EQ(dlg.chainState, ChainState::JoinDue);
    EXPECT_EQ(WindowText(), u"second");
    // The next tick joins again and, still active, enters focus mode.
    sim.Tick();
    EXPECT_EQ(dlg.chainState, ChainState::Joined);
    EXPECT_EQ(dlg.focusMode, FocusMode::Focus);
}

}  // namespace
}  // namespace kestrio
