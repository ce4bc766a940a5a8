// Reading the clipboard: what is filed, what is shown, and the notices.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KestrioTest.h"

namespace kestrio {
namespace {

class CaptureTest : public KestrioTest {
protected:
};

TEST_F(CaptureTest, NewTextIsFiledShownAndAnnounced) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"alpha");
    EXPECT_EQ(WindowText(), u"alpha");
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(WindowColor(), kWhite);
    EXPECT_EQ(sim.Balloon(), u"01 [14:05]");
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(dlg.displaySource, DisplaySource::Clipboard);
    EXPECT_EQ(CountTraces(":save history:1\n"), 1u);
}

TEST_F(CaptureTest, BusyClipboardIsRetriedOnTheNextTwoTicks) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"before");
    sim.CopyText(u"beta");
    sim.HoldClipboard();
    const size_t reads = CountTraces(":GetTextFromClilpboard()\n");

    sim.Tick();
    EXPECT_TRUE(dlg.rereadPending);
    sim.Tick();
    EXPECT_TRUE(dlg.rereadPending);
    EXPECT_EQ(WindowText(), u"before");
    EXPECT_EQ(CountTraces("Retry Out"), 0u);
    EXPECT_EQ(CountTraces(":GetTextFromClilpboard()\n"), reads + 2);

    sim.ReleaseClipboard();
    sim.Tick();
    EXPECT_EQ(WindowText(), u"beta");
    EXPECT_EQ(dlg.histSerial, 2);
    EXPECT_FALSE(dlg.rereadPending);
    EXPECT_EQ(dlg.captureRetryCount, 0u);
}

TEST_F(CaptureTest, BusyClipboardThreeTimesGivesTheOpenErrorNotice) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"before");
    sim.CopyText(u"beta");
    sim.HoldClipboard();
    sim.Tick(3);

    EXPECT_EQ(WindowText(), u"");
    EXPECT_EQ(sim.Balloon(), u"CRIPBOARD OPEN ERROR\n");
    EXPECT_EQ(dlg.curGroup, -1);
    EXPECT_EQ(WindowColor(), kGrey);
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_FALSE(dlg.rereadPending);
    const std::vector<std::string> retryOut = sim.TracesContaining(":Retry Out!!!!!!!!!!\n");
    ASSERT_EQ(retryOut.size(), 1u);
    EXPECT_EQ(CountTraces("CRIPBOARD OPEN ERROR\n"), 1u);

    // Until an open succeeds, each further failed read gives the notice at once.
    sim.Dlg().ShowBalloon(5000, u"something else");
    EXPECT_FALSE(dlg.GetTextFromClilpboard());
    EXPECT_EQ(CountTraces(":Retry Out!!!!!!!!!!\n"), 2u);
    EXPECT_EQ(sim.Balloon(), u"CRIPBOARD OPEN ERROR\n");
    EXPECT_FALSE(dlg.rereadPending);

    sim.ReleaseClipboard();
    EXPECT_TRUE(dlg.GetTextFromClilpboard());
    EXPECT_EQ(WindowText(), u"beta");
    EXPECT_EQ(dlg.captureRetryCount, 0u);
}

// Every trace of one read begins with that read's call number.
TEST_F(CaptureTest, TracesCarryTheCallNumber) {
    CKestrioDlg& dlg = StartElsewhere();
    const uint32_t n = dlg.captureCallCount;
    sim.CopyText(u"gamma");
    sim.Tick();
    const std::string prefix = std::to_string(n) + ":";
    ASSERT_FALSE(sim.traces.empty());
    EXPECT_EQ(CountTraces(prefix + "GetTextFromClilpboard()\n"), 1u);
    EXPECT_EQ(CountTraces(prefix + "save history:1\n"), 1u);
    EXPECT_EQ(dlg.captureCallCount, n + 1);
}

struct NoticeCase {
    const char* name;
    std::function<void(sim::SimDesktop&)> copy;
    std::u16string shown;
    std::u16string notice;
};

const NoticeCase kNoticeCases[] = {
    {"NullHandle",
     [](sim::SimDesktop& s) {
         s.nullTextHandle = true;
         s.CopyText(u"lost");
     },
     u"", u"CLIPBOARD is NULL\n"},
    {"LockFails",
     [](sim::SimDesktop& s) {
         s.failTextLock = true;
         s.CopyText(u"lost");
     },
     u"", u"TEXT is NULL\n"},
    {"Files",
     [](sim::SimDesktop& s) {
         s.CopyFiles({u"C:\\work\\a.txt", u"C:\\work\\b c.txt"});
     },
     u"FILE: C:\\work\\a.txt\r\nFILE: C:\\work\\b c.txt\r\n", u"CLIPBOARD is FILE\n"},
    {"OtherFormats",
     [](sim::SimDesktop& s) {
         s.CopyFormats({2, 49161});
     },
     u"", u"CLIPBOARD has not TEXT\n"},
};

class CaptureNoticeTest : public CaptureTest, public testing::WithParamInterface<NoticeCase> {};

// A notice files nothing; outside the focus mode the window shows the working text (empty,
// or the file list) in grey, with no group current, and the balloon shows the notice.
TEST_P(CaptureNoticeTest, IsShownInGreyAndNothingIsFiled) {
    const NoticeCase& c = GetParam();
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"kept");
    const uint32_t n = dlg.captureCallCount;

    c.copy(sim);
    sim.Tick();
    EXPECT_EQ(WindowText(), c.shown);
    EXPECT_EQ(sim.Balloon(), c.notice);
    EXPECT_EQ(dlg.curGroup, -1);
    EXPECT_EQ(WindowColor(), kGrey);
    EXPECT_EQ(dlg.displaySource, DisplaySource::Clipboard);
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(dlg.texts[0][1], u"kept");
    // "n:" and then the notice, as two traces.
    const std::string callPrefix = std::to_string(n) + ":";
    const auto& traces = sim.traces;
    const auto at = std::find(traces.begin(), traces.end(), callPrefix);
    ASSERT_NE(at, traces.end());
    ASSERT_NE(at + 1, traces.end());
    EXPECT_EQ(*(at + 1), ToUtf8(c.notice));
}

INSTANTIATE_TEST_SUITE_P(Notices, CaptureNoticeTest, testing::ValuesIn(kNoticeCases),
                         [](const testing::TestParamInfo<NoticeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CaptureTest, OtherFormatsAreTracedInOrder) {
    CKestrioDlg& dlg = StartElsewhere();
    const uint32_t n = dlg.captureCallCount;
    sim.CopyFormats({2, 49161});
    sim.Tick();
    const std::string prefix = std::to_string(n) + ":format=";
    const std::vector<std::string> formats = sim.TracesContaining(prefix);
    const std::vector<std::string> expected = {prefix + "2\n", prefix + "49161\n"};
    EXPECT_EQ(formats, expected);
}

TEST_F(CaptureTest, TextIsTakenBeforeAFileList) {
    CKestrioDlg& dlg = StartElsewhere();
    sim.CopyTextAndFiles(u"both", {u"C:\\x.txt"});
    sim.Tick();
    EXPECT_EQ(WindowText(), u"both");
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(dlg.histSerial, 1);
}

// A file name longer than the usual buffer is shown whole, not cut.
TEST_F(CaptureTest, LongFileNameIsShownWhole) {
    CKestrioDlg& dlg = StartElsewhere();
    const std::u16string longName = u"C:\\" + std::u16string(700, u'n') + u".txt";
    sim.CopyFiles({longName, u"C:\\short"});
    sim.Tick();
    EXPECT_EQ(WindowText(), u"FILE: " + longName + u"\r\nFILE: C:\\short\r\n");
    EXPECT_EQ(dlg.histSerial, 0);
}

TEST_F(CaptureTest, EmptyTextFilesAndShowsNothing) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"kept");
    sim.Dlg().HideBalloon();
    sim.CopyText(u"");
    sim.Tick();
    EXPECT_EQ(WindowText(), u"kept");
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(sim.Balloon(), u"");
    EXPECT_FALSE(dlg.GetTextFromClilpboard());
}

// The same text again is the entry on display: nothing is filed and nothing changes. Once a
// template is on display, the same text is the newest entry instead: the window goes back
// to it, the history current, and still nothing is filed.
TEST_F(CaptureTest, SameAsDisplayAgainstSameAsNewest) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"one");
    ASSERT_EQ(dlg.histSerial, 1);

    Copy(u"one");
    EXPECT_EQ(CountTraces(":same as display\n"), 1u);
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(WindowText(), u"one");

    dlg.texts[1][0] = u"red zero";
    PressHotKey(kDefaultHotKeys[3]);  // group next: the red group
    sim.Tick();                       // its entry comes back from the clipboard
    ASSERT_EQ(dlg.curGroup, 1);
    EXPECT_EQ(WindowText(), u"red zero");
    EXPECT_EQ(WindowColor(), kRed);

    Copy(u"one");
    EXPECT_EQ(CountTraces(":same as newest\n"), 1u);
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(WindowText(), u"one");
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(dlg.curIndex[0], dlg.histNewest);
    EXPECT_EQ(WindowColor(), kWhite);
    EXPECT_EQ(sim.Balloon(), u"01 [14:05]");
}

TEST_F(CaptureTest, TextsDifferingInCaseOrLineEndAreNewEntries) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"abc");
    Copy(u"ABC");
    Copy(u"ABC\r\n");
    EXPECT_EQ(dlg.histSerial, 3);
    EXPECT_EQ(WindowText(), u"ABC\r\n");
}

// A text of several conversion pieces, with a stretch longer than a piece that has no
// place to cut (letters only), arrives whole in the history and the window.
TEST_F(CaptureTest, ABigTextIsFiledAndShownWhole) {
    CKestrioDlg& dlg = StartElsewhere();
    std::u16string big;
    for (int line = 0; big.size() < 200 * 1024; ++line) {
        big += u"line " + std::u16string(static_cast<size_t>(line % 97), u'\x00E9') + u"\r\n";
    }
    big += std::u16string(100 * 1024, u'x');
    big += u"\r\nend";
    Copy(big);
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_TRUE(dlg.texts[0][static_cast<size_t>(dlg.histNewest)] == big);
    EXPECT_TRUE(WindowText() == big);
}

// A capture is held once: the history and the window keep the buffer the clipboard gave,
// and browsing back to it puts that same buffer on the clipboard again.
TEST_F(CaptureTest, TheHistoryAndTheWindowShareTheCapturedBuffer) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"shared once");
    const SharedText& filed = dlg.texts[0][static_cast<size_t>(dlg.histNewest)];
    EXPECT_TRUE(sim.GetWindowText(sim.EditControl()).SharesBufferWith(filed));

    Copy(u"next");
    dlg.HistoryBackward();
    EXPECT_EQ(WindowText(), u"shared once");
    EXPECT_TRUE(sim.GetWindowText(sim.EditControl()).SharesBufferWith(filed));
    EXPECT_EQ(sim.ClipboardText(), u"shared once");
}

// A text above the limit is not taken: nothing is filed, and the window and the balloon
// say why, as for the other notices.
TEST_F(CaptureTest, ATextAboveTheLimitIsNotFiledAndGivesItsNotice) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"before");
    std::string huge;
    huge.reserve(kLargestText + 2);
    huge.assign(kLargestText, 'a');  // with its terminating zero, one byte above the limit
    const auto locks = [&] { return std::count(sim.calls.begin(), sim.calls.end(), "GlobalLock"); };
    const auto locksBefore = locks();
    sim.CopyBytes(huge);
    huge = std::string();
    sim.Tick();

    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(WindowText(), u"");
    EXPECT_EQ(dlg.curGroup, -1);
    EXPECT_EQ(sim.Balloon(), u"TEXT is TOO BIG\n");
    EXPECT_EQ(CountTraces("TEXT is TOO BIG\n"), 1u);
    EXPECT_EQ(locks(), locksBefore) << "the big block was never locked";

    Copy(u"after");
    EXPECT_EQ(dlg.histSerial, 2);
    EXPECT_EQ(WindowText(), u"after");
}

// While the window has the focus a capture is filed but held back; it is shown when the
// focus goes.
TEST_F(CaptureTest, CaptureInFocusModeIsShownWhenTheFocusGoes) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"first");
    sim.Activate(sim.MainWindow());
    sim.Tick();
    ASSERT_EQ(dlg.focusMode, FocusMode::Focus);

    Copy(u"held");
    EXPECT_EQ(dlg.histSerial, 2);
    EXPECT_EQ(WindowText(), u"first");
    EXPECT_EQ(dlg.displaySource, DisplaySource::HeldCapture);
    EXPECT_NE(sim.Balloon(), u"02 [14:05]");

    WorkElsewhere();
    EXPECT_EQ(WindowText(), u"held");
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(dlg.histSerial, 2);
    EXPECT_EQ(sim.ClipboardText(), u"held");
}

// Notices are held back in the focus mode too.
TEST_F(CaptureTest, NoticeInFocusModeLeavesTheWindowAlone) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"kept");
    sim.Activate(sim.MainWindow());
    sim.Tick();
    ASSERT_EQ(dlg.focusMode, FocusMode::Focus);
    sim.CopyFiles({u"C:\\f"});
    sim.Tick();
    EXPECT_EQ(WindowText(), u"kept");
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_NE(sim.Balloon(), u"CLIPBOARD is FILE\n");
}

// The first read happens before the chain is joined: its outcome is shown even in the
// focus mode, without a balloon.
TEST_F(CaptureTest, FirstReadAtStartUpIsShownWithoutBalloon) {
    sim.CopyText(u"on the clipboard");
    CKestrioDlg& dlg = StartJoined();
    EXPECT_EQ(WindowText(), u"on the clipboard");
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(sim.Balloon(), u"");
}

TEST_F(CaptureTest, FirstReadOfAnEmptyClipboardLeavesNoGroup) {
    CKestrioDlg& dlg = StartJoined();
    EXPECT_EQ(WindowText(), u"");
    EXPECT_EQ(dlg.curGroup, -1);
    EXPECT_EQ(dlg.histSerial, 0);
    EXPECT_EQ(dlg.texts[0][0], std::u16string(kTipText));
    EXPECT_EQ(sim.Balloon(), u"");
}

}  // namespace
}  // namespace kestrio
