// Membership of the clipboard viewer chain, shared with other programs' viewers.
#include <algorithm>
#include <string>
#include <vector>

#include "KestrioTest.h"

namespace kestrio {
namespace {

class ViewerChainTest : public KestrioTest {
protected:
    size_t Reads() { return CountTraces(":GetTextFromClilpboard()\n"); }
    bool ProgramInChain() {
        const std::vector<WindowHandle> chain = sim.ChainOrder();
        return std::find(chain.begin(), chain.end(), sim.MainWindow()) != chain.end();
    }
};

// The first tick reads the clipboard before joining: the text is shown without a balloon,
// and the program joins at the head, before the viewer that was there.
TEST_F(ViewerChainTest, FirstTickReadsThenJoinsAtTheHead) {
    const WindowHandle former = sim.AddForeignViewer();
    sim.CopyText(u"waiting");
    CKestrioDlg& dlg = Start();
    EXPECT_EQ(dlg.chainState, ChainState::JoinDue);
    EXPECT_FALSE(ProgramInChain());

    sim.Tick();
    EXPECT_EQ(WindowText(), u"waiting");
    EXPECT_EQ(sim.Balloon(), u"");
    EXPECT_EQ(dlg.chainState, ChainState::Joined);
    EXPECT_EQ(dlg.nextClip, former);
    const std::vector<WindowHandle> expected = {sim.MainWindow(), former};
    EXPECT_EQ(sim.ChainOrder(), expected);
    // The notification that joining brings is read in the same tick and files nothing.
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(CountTraces(":save history:"), 1u);
}

TEST_F(ViewerChainTest, AloneInTheChainNothingIsPassedOn) {
    CKestrioDlg& dlg = StartElsewhere();
    EXPECT_EQ(dlg.nextClip, kNoWindow);
    const std::vector<WindowHandle> expected = {sim.MainWindow()};
    EXPECT_EQ(sim.ChainOrder(), expected);
    sim.CopyText(u"alone");
    EXPECT_TRUE(dlg.rereadPending);
    sim.Tick();
    EXPECT_EQ(WindowText(), u"alone");
}

TEST_F(ViewerChainTest, NotificationsArePassedToTheNextViewer) {
    const WindowHandle next = sim.AddForeignViewer();
    StartElsewhere();
    const int before = sim.DrawClipboardReceived(next);
    sim.CopyText(u"passed");
    EXPECT_EQ(sim.DrawClipboardReceived(next), before + 1);
    EXPECT_GT(CountTraces("OnDrawClipboard()\n"), 0u);
}

// A burst of changes is read once, a tick after its last notification.
TEST_F(ViewerChainTest, ThreeNotifications30msApartAreReadOnce) {
    CKestrioDlg& dlg = StartElsewhere();
    const size_t reads = Reads();
    sim.CopyText(u"one");
    sim.Advance(30);
    sim.CopyText(u"two");
    sim.Advance(30);
    sim.CopyText(u"three");
    sim.Advance(99);
    EXPECT_EQ(Reads(), reads);
    sim.Advance(1);
    EXPECT_EQ(Reads(), reads + 1);
    EXPECT_EQ(WindowText(), u"three");
    EXPECT_EQ(dlg.histSerial, 1);
}

// A viewer after the program leaves: the program links to the one after it and tells no
// one else.
TEST_F(ViewerChainTest, NextViewerLeavingIsRelinked) {
    const WindowHandle last = sim.AddForeignViewer();
    const WindowHandle middle = sim.AddForeignViewer();
    CKestrioDlg& dlg = StartElsewhere();
    ASSERT_EQ(dlg.nextClip, middle);

    sim.RemoveForeignViewer(middle);
    EXPECT_EQ(dlg.nextClip, last);
    EXPECT_EQ(sim.Balloon(), u"reconnect nextClip\n");
    EXPECT_TRUE(sim.ChangeCbChainReceived(last).empty());
    const std::vector<WindowHandle> expected = {sim.MainWindow(), last};
    EXPECT_EQ(sim.ChainOrder(), expected);

    const int before = sim.DrawClipboardReceived(last);
    sim.CopyText(u"after relink");
    EXPECT_EQ(sim.DrawClipboardReceived(last), before + 1);

    // The last one leaves too: nothing follows any more.
    sim.RemoveForeignViewer(last);
    EXPECT_EQ(dlg.nextClip, kNoWindow);
    EXPECT_EQ(sim.Balloon(), u"reconnect nextClip\n");
}

// A viewer further down leaves: the message goes on unchanged to the next viewer, which
// relinks itself.
TEST_F(ViewerChainTest, OtherViewerLeavingIsPassedOn) {
    const WindowHandle far = sim.AddForeignViewer();
    const WindowHandle near = sim.AddForeignViewer();
    CKestrioDlg& dlg = StartElsewhere();
    const WindowHandle ahead = sim.AddForeignViewer();  // joins before the program

    sim.RemoveForeignViewer(far);
    EXPECT_EQ(dlg.nextClip, near);
    EXPECT_EQ(sim.Balloon(), u"send WM_CHANGECBCHAIN");
    const auto received = sim.ChangeCbChainReceived(near);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].leaving, far);
    EXPECT_EQ(received[0].following, kNoWindow);
    const std::vector<WindowHandle> expected = {ahead, sim.MainWindow(), near};
    EXPECT_EQ(sim.ChainOrder(), expected);
    EXPECT_EQ(CountTraces("OnChangeCbChain"), 0u);
}

TEST_F(ViewerChainTest, ChangeForAnotherWindowWithNothingAfter) {
    CKestrioDlg& dlg = StartElsewhere();
    const WindowHandle stranger = sim.CreateForeignWindow("viewer");
    sim.SendMessage(sim.MainWindow(), Msg::ChangeCbChain, stranger, 0);
    EXPECT_EQ(dlg.nextClip, kNoWindow);
    EXPECT_EQ(sim.Balloon(), u"OnChangeCbChain\n");
    EXPECT_TRUE(sim.ChangeCbChainReceived(stranger).empty());
    // A message that names no leaving window adopts nothing.
    const WindowHandle following = sim.CreateForeignWindow("viewer");
    sim.SendMessage(sim.MainWindow(), Msg::ChangeCbChain, 0, static_cast<intptr_t>(following));
    EXPECT_EQ(dlg.nextClip, kNoWindow);
}

TEST_F(ViewerChainTest, WithoutNotificationsTheChainIsStillRepaired) {
    const WindowHandle last = sim.AddForeignViewer();
    const WindowHandle middle = sim.AddForeignViewer();
    CKestrioDlg& dlg = StartElsewhere();
    dlg.settings.iconNotif = 0;
    sim.RemoveForeignViewer(middle);
    EXPECT_EQ(dlg.nextClip, last);
    EXPECT_EQ(sim.Balloon(), u"");
}

// A click into the window right after a copy, before the tick has read it: the recheck
// files the text, leaves the chain, and the next tick reads again and rejoins at the head.
TEST_F(ViewerChainTest, RecheckFilingANewTextLeavesAndRejoins) {
    const WindowHandle next = sim.AddForeignViewer();
    CKestrioDlg& dlg = StartElsewhere();
    sim.CopyText(u"unread");
    sim.Activate(sim.MainWindow());

    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(dlg.chainState, ChainState::JoinDue);
    EXPECT_EQ(dlg.nextClip, kNoWindow);
    EXPECT_FALSE(ProgramInChain());
    EXPECT_NE(dlg.focusMode, FocusMode::Focus);

    const size_t reads = Reads();
    sim.Tick();
    EXPECT_GE(Reads(), reads + 1);
    EXPECT_EQ(dlg.chainState, ChainState::Joined);
    EXPECT_EQ(dlg.nextClip, next);
    EXPECT_EQ(sim.ChainHead(), sim.MainWindow());
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(WindowText(), u"unread");
    // Still active with the focus on the edit control: the focus mode follows.
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::Focus);
}

// Closing the program takes it out of the chain before the data file is written.
TEST_F(ViewerChainTest, ClosingLeavesTheChainBeforeSaving) {
    const WindowHandle next = sim.AddForeignViewer();
    StartElsewhere();
    const WindowHandle ahead = sim.AddForeignViewer();
    sim.calls.clear();
    sim.Exit();
    const std::vector<WindowHandle> expected = {ahead, next};
    EXPECT_EQ(sim.ChainOrder(), expected);
    EXPECT_EQ(sim.ForeignNext(ahead), next);
    const auto leave = std::find(sim.calls.begin(), sim.calls.end(), "ChangeClipboardChain");
    const auto save = std::find(sim.calls.begin(), sim.calls.end(), "ReplaceFile");
    ASSERT_NE(leave, sim.calls.end());
    ASSERT_NE(save, sim.calls.end());
    EXPECT_LT(leave, save);
}

}  // namespace
}  // namespace kestrio
