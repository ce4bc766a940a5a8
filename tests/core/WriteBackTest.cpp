// Putting entries back on the clipboard, and how those writes come back.
#include <string>
#include <vector>

#include "KestrioTest.h"

namespace kestrio {
namespace {

class WriteBackTest : public KestrioTest {
protected:
};

// Browsing by hot key from another program writes each entry; each write comes back as
// the entry on display, so the history does not grow.
TEST_F(WriteBackTest, BrowsingWritesEachEntryAndTheHistoryDoesNotGrow) {
    CKestrioDlg& dlg = StartElsewhere();
    for (int n = 1; n <= 3; ++n) {
        Copy(Numbered(n));
    }
    const size_t sameBefore = CountTraces(":same as display\n");
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        PressHotKey(kDefaultHotKeys[0]);  // history prior
        EXPECT_EQ(sim.ClipboardText(), WindowText());
        sim.Tick();
        EXPECT_EQ(dlg.histSerial, 3);
        EXPECT_EQ(dlg.curGroup, 0);
    }
    EXPECT_EQ(CountTraces(":same as display\n"), sameBefore + 6);
    EXPECT_EQ(CountTraces(":save history:"), 3u);
}

// The write replaces whatever the clipboard held with the 8-bit text alone.
TEST_F(WriteBackTest, WritesOnlyTheTextFormat) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"abc");
    Copy(u"de");
    PressHotKey(kDefaultHotKeys[0]);
    EXPECT_EQ(sim.ClipboardBytes(), std::string("abc"));
    EXPECT_EQ(sim.ClipboardFormats(), std::vector<uint32_t>{Cf::Text});
    EXPECT_EQ(CountTraces("SetTextToClipboard\n"), 1u);
    // An empty entry writes an empty text.
    dlg.texts[1][0].clear();
    PressHotKey(kDefaultHotKeys[3]);  // group next: red 0, empty
    EXPECT_EQ(sim.ClipboardText(), u"");
    EXPECT_EQ(sim.ClipboardFormats(), std::vector<uint32_t>{Cf::Text});
}

// Another program holding the clipboard: the box comes once per attempt, nothing is
// retried, and the clipboard keeps what it had.
TEST_F(WriteBackTest, BusyClipboardShowsOpenClipboardFail) {
    StartElsewhere();
    Copy(Numbered(1));
    Copy(Numbered(2));
    sim.HoldClipboard();
    PressHotKey(kDefaultHotKeys[0]);
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text, u"OpenClipboard FAIL");
    EXPECT_EQ(sim.messageBoxes[0].caption, u"Kestrio");
    EXPECT_EQ(sim.messageBoxes[0].owner, sim.MainWindow());
    EXPECT_EQ(WindowText(), Numbered(1));

    PressHotKey(kDefaultHotKeys[0]);
    EXPECT_EQ(sim.messageBoxes.size(), 2u);
    sim.ReleaseClipboard();
    EXPECT_EQ(sim.ClipboardText(), Numbered(2));
    sim.Tick(3);
    EXPECT_EQ(sim.messageBoxes.size(), 2u);
}

// Characters the code page lacks come back changed: no longer the entry on display, the
// text is filed as a new entry.
TEST_F(WriteBackTest, TextTheCodePageCannotHoldComesBackAsANewEntry) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"newest");
    dlg.texts[1][0] = u"caf\u00e9 \u4e2d\u6587";
    PressHotKey(kDefaultHotKeys[3]);  // red 0
    EXPECT_EQ(sim.ClipboardText(), u"caf\u00e9 ??");
    sim.Tick();
    EXPECT_EQ(dlg.histSerial, 2);
    EXPECT_EQ(WindowText(), u"caf\u00e9 ??");
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(dlg.texts[1][0], u"caf\u00e9 \u4e2d\u6587");
}

// This desktop's clipboard text ends at its first zero, as on Windows: an entry holding one
// is written up to it, a message box says so, the entry keeps its whole text, and the text
// read back is the entry shown, not a new one.
TEST_F(WriteBackTest, AnEntryHoldingAZeroIsWrittenUpToItWithANotice) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"newest");
    const std::u16string whole(u"before\0after", 12);
    dlg.texts[1][0] = whole;
    PressHotKey(kDefaultHotKeys[3]);  // red 0
    EXPECT_EQ(sim.ClipboardBytes(), std::string("before"));
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_NE(sim.messageBoxes[0].text.find(u"NUL"), std::u16string::npos);
    sim.Tick();
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(dlg.curGroup, 1);
    EXPECT_EQ(dlg.texts[1][0], whole);
    EXPECT_EQ(sim.messageBoxes.size(), 1u);
}

// Text typed over a notice has no entry to go into; it is written when the focus goes and
// comes back as a new history entry.
TEST_F(WriteBackTest, TextTypedOverANoticeIsWrittenAndFiled) {
    CKestrioDlg& dlg = StartElsewhere();
    sim.CopyFiles({u"C:\\f.txt"});
    sim.Tick();
    FocusWindow();
    ASSERT_EQ(dlg.curGroup, -1);
    sim.TypeText(u"typed");
    WorkElsewhere();
    EXPECT_EQ(sim.ClipboardText(), u"typed");
    sim.Tick();
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(WindowText(), u"typed");
    EXPECT_EQ(dlg.curGroup, 0);
}

// A capture filed after the typing replaces the pending write with a re-read: the typed
// text is kept in its entry but not put on the clipboard.
TEST_F(WriteBackTest, CaptureAfterTypingWinsOverTheTypedText) {
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"first");
    FocusWindow();
    sim.TypeText(u"typed");
    Copy(u"captured");
    EXPECT_EQ(dlg.displaySource, DisplaySource::HeldCapture);
    WorkElsewhere();
    EXPECT_EQ(sim.ClipboardText(), u"captured");
    EXPECT_EQ(WindowText(), u"captured");
    EXPECT_EQ(dlg.texts[0][1], u"typed");
    EXPECT_EQ(dlg.histSerial, 2);
}

}  // namespace
}  // namespace kestrio
