// The simulated desktop on its own, driven with small dialogs of the tests' own: each
// service behaves as a desktop does, so that behaviour tests of the program can trust it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SimDesktop.h"
#include "res/Resources.h"
#include "shell/Wnd.h"

namespace kestrio::sim {
namespace {

// Drives a SimDesktop through its public calls and checks that clipboard, viewer chain, messages,
// timers, keys, windows, shell and files answer as Win32 would. A test opens a Probe dialog
// without a modal loop through Open, or runs it through DoModal with a dialogAnswer callback set
// beforehand to play the user. The probe logs what its window procedure receives, stamped with
// simulated time, and the test then filters that log by message. Simulated time moves when a test
// calls Advance, so exact firing times can be expected.
constexpr int kEditId = 10;
constexpr int kLabelId = -1;

// The order and the styles matter to the tests: the edit control is expected to get the first
// focus, and EsWantReturn keeps Enter from pressing the default OK button. Positions are in dialog
// units, and the template test expects their exact pixel values.
constexpr ControlTemplate kProbeControls[] = {
    {kLabelId, ControlKind::Static, u"label:", 2, 2, 40, 10, Style::Child | Style::Visible, 0},
    {kEditId, ControlKind::Edit, u"start", 2, 14, 100, 40,
     Style::Child | Style::Visible | Style::EsMultiline | Style::EsWantReturn, 0},
    {Id::Ok, ControlKind::PushButton, u"OK", 2, 60, 40, 14,
     Style::Child | Style::Visible | Style::BsDefPushButton, 0},
};

// Style::Visible shows the window as soon as it is created. The position and size are traced to
// pixels in the template test, so changing them here changes the expected rectangles there.
constexpr DialogTemplate kVisibleProbe = {
    901, 10, 20, 200, 80, Style::Popup | Style::Visible, 0, u"Probe", u"", 9, kProbeControls};
// Lacks Style::Visible and has no controls, so a dialog made from it stays hidden, while
// ExStyle::Topmost still gives it a place at the front of the z-order.
constexpr DialogTemplate kHiddenProbe = {902,       0,   0, 100, 40, Style::Popup, ExStyle::Topmost,
                                         u"Hidden", u"", 9, {}};

// A dialog that writes down every message it receives, with the time it came.
class Probe : public CDialog {
public:
    using CDialog::CDialog;

    // One delivered message. atMs is the simulated clock at delivery, which lets the timer tests
    // tell when a tick came and not just that it came.
    struct Received {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        int64_t atMs;
    };

    bool OnInitDialog() override {
        ++initialised;
        // The hook is optional, and calling an empty std::function would throw. m_hWnd is already
        // valid here, so a test can set timers before its dialogAnswer gets control.
        if (onInit) {
            onInit();
        }
        return true;
    }

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        // Logging comes before the hook and the base class, so a message that either of them
        // causes is logged after the one that caused it.
        received.push_back({message, wParam, lParam, Sim().ElapsedMs()});
        if (onMessage) {
            onMessage(message, wParam, lParam);
        }
        // The base class handles the message whatever the hook did, so a hook can observe and
        // react but cannot swallow a message.
        return CDialog::WindowProc(message, wParam, lParam);
    }

    // Returns copies in order of arrival. A result kept by a test therefore stays as it was when
    // later messages extend the log.
    std::vector<Received> Of(uint32_t message) const {
        std::vector<Received> found;
        for (const auto& r : received) {
            if (r.message == message) {
                found.push_back(r);
            }
        }
        return found;
    }

    // The cast is unchecked and relies on each probe being constructed with a SimDesktop as its
    // platform.
    SimDesktop& Sim() { return static_cast<SimDesktop&>(platform); }

    int initialised = 0;
    std::vector<Received> received;
    std::function<void()> onInit;
    std::function<void(uint32_t, uintptr_t, intptr_t)> onMessage;
};

// A viewer-chain member that behaves as a well-written viewer: it passes notifications on and
// relinks when its next member leaves.
class ChainProbe : public Probe {
public:
    using Probe::Probe;

    // The join sends WM_DRAWCLIPBOARD from inside SetClipboardViewer, before next is assigned.
    // That first notification is therefore handled with the old value of next, which is kNoWindow
    // on a first join, and goes no further.
    void Join() { next = platform.SetClipboardViewer(m_hWnd); }
    void Leave() {
        // next must still hold the successor here, because the chain is relinked to it. Clearing
        // it first would cut off the members behind this one.
        platform.ChangeClipboardChain(m_hWnd, next);
        next = kNoWindow;
    }

    // Forwards before the base class logs, so members further along have handled a notification by
    // the time this one records it.
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == Msg::DrawClipboard && next != kNoWindow) {
            platform.SendMessage(next, message, wParam, lParam);
        }
        if (message == Msg::ChangeCbChain) {
            // wParam is the leaving window and lParam its successor. With program -> c -> b -> a
            // and b leaving, program's next is c, so it passes the message on; c finds b as its
            // next, takes a instead and stops the message.
            if (static_cast<WindowHandle>(wParam) == next) {
                next = static_cast<WindowHandle>(lParam);
            } else if (next != kNoWindow) {
                platform.SendMessage(next, message, wParam, lParam);
            }
        }
        return Probe::WindowProc(message, wParam, lParam);
    }

    WindowHandle next = kNoWindow;
};

// GoogleTest builds a new fixture for each test, so clipboard, clock, windows and chain start
// fresh and no test depends on another.
class SimDesktopTest : public ::testing::Test {
protected:
    // Creates the dialog without an owner and without a modal loop, so the test body keeps control
    // and delivers input or time itself.
    WindowHandle Open(Probe& probe, const DialogTemplate& tmpl = kVisibleProbe) {
        return sim.CreateDialogWindow(probe, tmpl, kNoWindow);
    }

    // As a fixture member it outlives the locals of the test body, so the platform reference held
    // by a probe stays valid until the probe is gone.
    SimDesktop sim;
};

// ---- Clipboard --------------------------------------------------------------------------------

TEST_F(SimDesktopTest, AnotherProgramHoldingTheClipboardKeepsItUntilItLetsGo) {
    // The text is put there before the hold, so that the read after the release can show that
    // holding blocks access without emptying the clipboard.
    sim.CopyText(u"held");
    sim.HoldClipboard();
    EXPECT_FALSE(sim.OpenClipboard(kNoWindow));
    // The reader closes even after a failed open; that must not end the other's hold.
    sim.CloseClipboard();
    // This second refusal is the proof that the close just above did not end the other program's
    // hold.
    EXPECT_FALSE(sim.OpenClipboard(kNoWindow));
    sim.ReleaseClipboard();
    ASSERT_TRUE(sim.OpenClipboard(kNoWindow));
    EXPECT_NE(sim.GetClipboardData(Cf::Text), 0u);
    EXPECT_TRUE(sim.CloseClipboard());
    EXPECT_FALSE(sim.CloseClipboard()) << "closing twice is harmless and reports nothing open";
}

TEST_F(SimDesktopTest, ProgramWritesOnlyWhileOpenAndOwnsWhatItWrote) {
    Probe probe(sim);
    const WindowHandle window = Open(probe);
    sim.CopyText(u"before");

    // With the clipboard closed both the emptying and the write are refused, and the earlier text
    // must survive both attempts.
    EXPECT_FALSE(sim.EmptyClipboard());
    EXPECT_FALSE(sim.SetClipboardData(Cf::Text, u"x"));
    EXPECT_EQ(sim.ClipboardText(), u"before");

    // The order is open, empty, write. In Win32 it is EmptyClipboard that makes the window which
    // opened the clipboard its owner, so the window is passed to the open and checked as owner
    // below.
    ASSERT_TRUE(sim.OpenClipboard(window));
    ASSERT_TRUE(sim.EmptyClipboard());
    ASSERT_TRUE(sim.SetClipboardData(Cf::Text, u"mine"));
    sim.CloseClipboard();
    EXPECT_EQ(sim.ClipboardText(), u"mine");
    // The program's own write lists just the format it set; no Unicode format is added beside it.
    EXPECT_EQ(sim.ClipboardFormats(), std::vector<uint32_t>{Cf::Text});
    EXPECT_EQ(sim.ClipboardOwner(), window);

    // A copy by another program replaces the content and also takes the ownership away from the
    // window.
    sim.CopyText(u"theirs");
    EXPECT_NE(sim.ClipboardOwner(), window);
    EXPECT_EQ(sim.ClipboardText(), u"theirs");
}

TEST_F(SimDesktopTest, FormatsAreListedInTheOrderTheyWerePutAndReadThroughHandles) {
    sim.CopyTextAndFiles(u"text", {u"C:\\a.txt", u"C:\\folder\\long-name.txt"});
    ASSERT_TRUE(sim.OpenClipboard(kNoWindow));
    std::vector<uint32_t> listed;
    // Zero asks for the first format, and each answer is the key for the next one: 0 gives Text,
    // Text gives UnicodeText, UnicodeText gives HDrop, and HDrop gives 0, which ends the loop.
    for (uint32_t f = sim.EnumClipboardFormats(0); f != 0; f = sim.EnumClipboardFormats(f)) {
        listed.push_back(f);
    }
    EXPECT_EQ(listed, (std::vector<uint32_t>{Cf::Text, Cf::UnicodeText, Cf::HDrop}));

    const ClipboardHandle text = sim.GetClipboardData(Cf::Text);
    ASSERT_NE(text, 0u);
    EXPECT_EQ(sim.GlobalSize(text), 5u) << "the 8-bit text and its zero";
    // The lock can fail, hence the optional. A successful lock is paired with GlobalUnlock once
    // the text has been read.
    const std::optional<SharedText> locked = sim.GlobalLock(text);
    ASSERT_TRUE(locked.has_value());
    EXPECT_EQ(*locked, u"text");
    sim.GlobalUnlock(text);

    const ClipboardHandle drop = sim.GetClipboardData(Cf::HDrop);
    ASSERT_NE(drop, 0u);
    EXPECT_EQ(sim.DragQueryFileCount(drop), 2u);
    EXPECT_EQ(sim.DragQueryFile(drop, 0, 260), u"C:\\a.txt");
    // The capacity counts the terminating zero, so 10 leaves room for 9 characters, which is
    // exactly C:\folder.
    EXPECT_EQ(sim.DragQueryFile(drop, 1, 10), u"C:\\folder") << "cut to capacity - 1";
    // Two files have the indexes 0 and 1; an index past the last one yields an empty name and not
    // an error.
    EXPECT_EQ(sim.DragQueryFile(drop, 2, 260), u"");
    EXPECT_EQ(sim.GetClipboardData(2), 0u) << "a format that is not there";
    sim.CloseClipboard();

    EXPECT_EQ(sim.GetClipboardData(Cf::Text), 0u) << "no data without opening";
}

TEST_F(SimDesktopTest, NullHandleAndFailedLockHappenOnceEach) {
    sim.CopyText(u"abc");
    ASSERT_TRUE(sim.OpenClipboard(kNoWindow));
    // The flag spoils one request: the first call returns a null handle and the next one succeeds,
    // so a caller's recovery can be exercised without resetting anything.
    sim.nullTextHandle = true;
    EXPECT_EQ(sim.GetClipboardData(Cf::Text), 0u);
    const ClipboardHandle handle = sim.GetClipboardData(Cf::Text);
    ASSERT_NE(handle, 0u);
    // Works like the null handle, one step later: the handle is good, the first lock fails and the
    // second delivers the text.
    sim.failTextLock = true;
    EXPECT_EQ(sim.GlobalLock(handle), std::nullopt);
    EXPECT_EQ(sim.GlobalLock(handle), u"abc");
    sim.CloseClipboard();
}

TEST_F(SimDesktopTest, OtherFormatsOnlyAreListedButGiveNoText) {
    sim.CopyFormats({2, 49161});
    EXPECT_FALSE(sim.IsClipboardFormatAvailable(Cf::Text));
    EXPECT_TRUE(sim.IsClipboardFormatAvailable(49161));
    EXPECT_EQ(sim.ClipboardFormats(), (std::vector<uint32_t>{2, 49161}));
    // No text at all is nullopt, which keeps it distinct from a clipboard that holds an empty
    // text.
    EXPECT_EQ(sim.ClipboardText(), std::nullopt);
}

// ---- Code page --------------------------------------------------------------------------------

TEST_F(SimDesktopTest, CodePageKeepsLatin1AndLosesTheRest) {
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    // The Latin-1 bytes are split before the e because a hex escape takes all hex digits that
    // follow, so \xdfe would be one escape. The emoji is a surrogate pair, two UTF-16 units, yet
    // must give a single question mark.
    const Case cases[] = {
        {u"plain ASCII", "plain ASCII"},
        {u"Gr\u00fc\u00dfe \u00a0\u00ff",
         "Gr\xfc\xdf"
         "e \xa0\xff"},
        {u"euro \u20ac", "euro ?"},
        {u"\u0080\u009f", "??"},             // C1 controls are not in the code page
        {u"emoji \U0001F600!", "emoji ?!"},  // one character, one default character
        {u"\u3042", "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim.WideCharToMultiByte(c.text), c.bytes);
    }
    // The way back loses the same range: bytes 0x80 and 0x9F become question marks, while 0xA0
    // maps to U+00A0. The z may follow the escape directly because it is not a hex digit.
    EXPECT_EQ(sim.MultiByteToWideChar("\x80\x9f\xa0z"), u"??\u00a0z");

    // Another program's copy of a text the code page cannot hold arrives altered as CF_TEXT.
    sim.CopyText(u"\u20ac 5");
    // The euro sign became a question mark when the text was narrowed, and widening it again
    // cannot bring it back, so both views show the loss.
    EXPECT_EQ(sim.ClipboardBytes(), "? 5");
    EXPECT_EQ(sim.ClipboardText(), u"? 5");
}

// ---- Viewer chain -------------------------------------------------------------------------

TEST_F(SimDesktopTest, JoiningTheChainNotifiesTheNewHeadAndChangesTravelAlongIt) {
    // Each new viewer becomes the head and points at the previous head, so adding a and then b
    // gives b -> a.
    const WindowHandle a = sim.AddForeignViewer();
    const WindowHandle b = sim.AddForeignViewer();
    EXPECT_EQ(sim.ChainOrder(), (std::vector<WindowHandle>{b, a}));
    EXPECT_EQ(sim.DrawClipboardReceived(b), 1) << "the join's own notification";

    ChainProbe program(sim);
    Open(program);
    program.Join();
    EXPECT_EQ(program.next, b);
    EXPECT_EQ(sim.ChainHead(), program.m_hWnd);
    EXPECT_EQ(program.Of(Msg::DrawClipboard).size(), 1u) << "sent from within the join";
    EXPECT_EQ(sim.DrawClipboardReceived(b), 1) << "passed on to the next known then: none";

    // The copy is announced to the head, which is program, and travels to b and then a. Each had
    // one notification from its own join, so each count goes from 1 to 2.
    sim.CopyText(u"x");
    EXPECT_EQ(program.Of(Msg::DrawClipboard).size(), 2u);
    EXPECT_EQ(sim.DrawClipboardReceived(b), 2);
    EXPECT_EQ(sim.DrawClipboardReceived(a), 2);

    // The program's own write is announced too, when it closes the clipboard.
    ASSERT_TRUE(sim.OpenClipboard(kNoWindow));
    sim.EmptyClipboard();
    sim.SetClipboardData(Cf::Text, u"y");
    EXPECT_EQ(sim.DrawClipboardReceived(a), 2) << "nothing before the close";
    // Emptying and writing are announced together by the close, as one notification: program and a
    // both go from 2 to 3.
    sim.CloseClipboard();
    EXPECT_EQ(program.Of(Msg::DrawClipboard).size(), 3u);
    EXPECT_EQ(sim.DrawClipboardReceived(a), 3);
}

TEST_F(SimDesktopTest, LeavingMembersAreRelinkedByTheMemberBeforeThem) {
    const WindowHandle a = sim.AddForeignViewer();
    const WindowHandle b = sim.AddForeignViewer();
    const WindowHandle c = sim.AddForeignViewer();
    ChainProbe program(sim);
    Open(program);
    program.Join();  // program -> c -> b -> a

    sim.RemoveForeignViewer(b);
    // The program sees the message because it is the head, but its own next is c and not b, so it
    // passes the message on and stays linked to c.
    const auto told = program.Of(Msg::ChangeCbChain);
    ASSERT_EQ(told.size(), 1u) << "the message starts at the head";
    EXPECT_EQ(static_cast<WindowHandle>(told[0].wParam), b);
    EXPECT_EQ(static_cast<WindowHandle>(told[0].lParam), a);
    EXPECT_EQ(sim.ForeignNext(c), a) << "c's next left, so c relinks";
    EXPECT_TRUE(sim.ChangeCbChainReceived(a).empty()) << "relinking ends the message";

    sim.CopyText(u"after");
    // One notification from a's own join plus this copy make 2. b keeps the single one from its
    // join.
    EXPECT_EQ(sim.DrawClipboardReceived(a), 2);
    EXPECT_EQ(sim.DrawClipboardReceived(b), 1) << "no longer in the chain";

    // The head leaves: the chain now starts at its next.
    program.Leave();
    EXPECT_EQ(sim.ChainHead(), c);
    EXPECT_EQ(sim.ChainOrder(), (std::vector<WindowHandle>{c, a}));
    // A second removal is refused, and the result says so, because the window is no longer found
    // in the chain.
    EXPECT_FALSE(sim.ChangeClipboardChain(program.m_hWnd, kNoWindow)) << "not a member now";
}

TEST_F(SimDesktopTest, ACircularChainIsCutInsteadOfLoopingForever) {
    ChainProbe program(sim);
    Open(program);
    program.Join();
    const WindowHandle a = sim.AddForeignViewer();  // a -> program
    // Joining twice without leaving overwrites next with a, whose own next is already program, and
    // so closes the circle.
    program.Join();                                 // program -> a -> program: a broken chain

    const int before = sim.DrawClipboardReceived(a);
    // The copy reaches program, which sends it to a, which sends it back to program. That last
    // send is the one dropped; without the cut the nested SendMessage calls would recurse without
    // end.
    sim.CopyText(u"round");
    EXPECT_EQ(sim.DrawClipboardReceived(a), before + 1);
    EXPECT_EQ(program.Of(Msg::DrawClipboard).size(), 3u) << "two joins and the copy, once";
    EXPECT_EQ(sim.DroppedChainMessages(), 1);
}

// ---- Messages and modal dialogs ---------------------------------------------------------------

TEST_F(SimDesktopTest, PostedMessagesWaitUntilTheCurrentDeliveryReturns) {
    Probe probe(sim);
    const WindowHandle window = Open(probe);
    std::vector<std::string> log;
    // The handler posts from within its own delivery. If posting delivered at once, the log would
    // show the posted entry before "app ends".
    probe.onMessage = [&](uint32_t message, uintptr_t, intptr_t) {
        if (message == Msg::App) {
            log.push_back("app begins");
            sim.PostMessage(window, Msg::App + 1, 0, 0);
            log.push_back("app ends");
        } else if (message == Msg::App + 1) {
            log.push_back("posted");
        }
    };
    // By the time this call returns, the posted message has been delivered too, so the log can be
    // checked without advancing the clock.
    sim.SendMessage(window, Msg::App, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"app begins", "app ends", "posted"}));
    EXPECT_FALSE(sim.PostMessage(0x999999, Msg::App, 0, 0)) << "no such window";
}

TEST_F(SimDesktopTest, ModalDialogRunsItsAnswerAndIsDestroyedAfterwards) {
    Probe dialog(sim);
    WindowHandle seen = kNoWindow;
    // DoModal calls this once the dialog is up, in place of a user. It must be set before DoModal,
    // which does not return until the dialog has ended.
    sim.dialogAnswer = [&](SimDesktop& desk, WindowHandle handle) {
        seen = handle;
        EXPECT_EQ(desk.DialogControl(handle, kEditId).text, u"start");
        EXPECT_TRUE(desk.Window(handle).visible);
        // A change made as the user raises EN_CHANGE, unlike SetWindowText called by the program.
        desk.SetEditByUser(handle, kEditId, u"typed");
        desk.PressButton(handle, Id::Ok);
    };
    EXPECT_EQ(sim.DoModal(dialog, kVisibleProbe, kNoWindow), Id::Ok);
    EXPECT_EQ(dialog.initialised, 1);
    ASSERT_EQ(dialog.Of(Msg::Destroy).size(), 1u);
    // The record of a destroyed window can still be looked up, so its end can be checked by handle
    // after DoModal returns.
    EXPECT_TRUE(sim.Window(seen).destroyed);
    const auto changes = dialog.Of(Msg::Command);
    ASSERT_FALSE(changes.empty());
    // The low word is the control id and the high word the notification code. The edit change
    // comes first because the typing precedes the press of OK.
    EXPECT_EQ(changes[0].wParam, MakeLong(kEditId, Notify::EditChange));
    EXPECT_EQ(static_cast<WindowHandle>(changes[0].lParam),
              sim.DialogControl(seen, kEditId).handle);

    // Left open by its answer, or closed by WM_CLOSE, a dialog ends as cancelled.
    Probe left(sim);
    // An answer that does nothing leaves the dialog open, and DoModal still has to return instead
    // of waiting for input that will not come.
    sim.dialogAnswer = [](SimDesktop&, WindowHandle) {};
    EXPECT_EQ(sim.DoModal(left, kVisibleProbe, kNoWindow), Id::Cancel);
    Probe closed(sim);
    sim.dialogAnswer = [](SimDesktop& desk, WindowHandle handle) {
        desk.PostMessage(handle, Msg::Close, 0, 0);
    };
    EXPECT_EQ(sim.DoModal(closed, kVisibleProbe, kNoWindow), Id::Cancel);
    EXPECT_EQ(closed.Of(Msg::Close).size(), 1u) << "delivered inside the modal loop";
}

TEST_F(SimDesktopTest, TemplateBuildsControlsAndVisibility) {
    Probe shown(sim);
    Probe hidden(sim);
    const WindowHandle a = Open(shown);
    const WindowHandle b = Open(hidden, kHiddenProbe);
    EXPECT_TRUE(sim.Window(a).visible);
    EXPECT_FALSE(sim.Window(b).visible);
    EXPECT_TRUE(sim.Window(b).topmost);
    EXPECT_EQ(sim.ZOrder().front(), b) << "the topmost band lies above the rest";
    // 10,20 200x80 dialog units at x * 3 / 2, y * 13 / 8.
    EXPECT_EQ(sim.Window(a).placement.normalPosition, (Rect{15, 32, 315, 162}));
    // The client area is the whole window moved to the origin: 315 - 15 = 300 wide and 162 - 32 =
    // 130 high, with nothing taken off for a frame.
    EXPECT_EQ(sim.GetClientRect(a), (Rect{0, 0, 300, 130}));
    const WindowHandle edit = sim.GetDlgItem(a, kEditId);
    EXPECT_EQ(sim.GetWindowText(edit), u"start");
    // The edit at 2,14 sized 100x40 scales by 3/2 and 13/8, rounded down: left 3, top 22 from
    // 22.75, right 3 + 150 = 153, bottom 22 + 65 = 87.
    EXPECT_EQ(sim.Control(edit).rect, (Rect{3, 22, 153, 87}));
    EXPECT_EQ(sim.GetDlgItem(a, 12345), kNoWindow);

    sim.SetWindowText(edit, u"set by the program");
    EXPECT_TRUE(shown.Of(Msg::Command).empty()) << "no EN_CHANGE for the program's own text";
}

TEST_F(SimDesktopTest, PlacementWithANewSizeTellsTheWindowItsClientSize) {
    Probe probe(sim);
    const WindowHandle window = Open(probe);
    // Starts from the current placement so that the other fields keep their values and the
    // rectangle alone changes.
    WindowPlacement placement = sim.GetWindowPlacement(window);
    placement.normalPosition = Rect{624, 688, 1024, 768};
    ASSERT_TRUE(sim.SetWindowPlacement(window, placement));
    auto sizes = probe.Of(Msg::Size);
    ASSERT_EQ(sizes.size(), 1u);
    // The low word is the width, 1024 - 624 = 400, and the high word the height, 768 - 688 = 80.
    // Opening the dialog sent no WM_SIZE, so this is the first.
    EXPECT_EQ(static_cast<uint32_t>(sizes[0].lParam), MakeLong(400, 80));

    placement.normalPosition = Rect{0, 0, 400, 80};  // moved only
    sim.SetWindowPlacement(window, placement);
    // The size is still 400x80, so the count stays at 1 although the new position is stored.
    EXPECT_EQ(probe.Of(Msg::Size).size(), 1u);
    EXPECT_EQ(sim.GetWindowPlacement(window).normalPosition, (Rect{0, 0, 400, 80}));
}

TEST_F(SimDesktopTest, OpacityTakesEffectOnlyOnALayeredWindow) {
    Probe probe(sim);
    const WindowHandle window = Open(probe);
    // The window lacks the layered style, so the call fails and leaves alpha unset instead of
    // storing a value for later.
    EXPECT_FALSE(sim.SetLayeredWindowAttributes(window, 0, 40, Lwa::Alpha));
    EXPECT_EQ(sim.Window(window).alpha, std::nullopt);
    // The second argument is the set of styles to remove and the third the set to add. The later
    // call removes Transparent and must leave Layered in place.
    sim.ModifyStyleEx(window, 0, ExStyle::Layered | ExStyle::Transparent);
    EXPECT_TRUE(sim.SetLayeredWindowAttributes(window, 0, 40, Lwa::Alpha));
    EXPECT_EQ(sim.Window(window).alpha, 40);
    sim.ModifyStyleEx(window, ExStyle::Transparent, 0);
    EXPECT_EQ(sim.Window(window).exStyle, ExStyle::Layered);

    const WindowHandle other = sim.CreateForeignWindow("editor");
    EXPECT_EQ(sim.ZOrder().front(), other);
    // The zeros are ignored because of NoMove and NoSize; the call just lifts the window into the
    // topmost band, above the newer foreign window.
    sim.SetWindowPosTopmost(window, 0, 0, 0, 0, Swp::NoActivate | Swp::NoMove | Swp::NoSize);
    EXPECT_EQ(sim.ZOrder().front(), window);
    EXPECT_TRUE(probe.Of(Msg::Activate).empty()) << "SWP_NOACTIVATE";
}

// ---- Timers -------------------------------------------------------------------------------------

TEST_F(SimDesktopTest, SettingATimerAgainRestartsItsPeriod) {
    Probe probe(sim);
    const WindowHandle window = Open(probe);
    sim.SetTimer(window, 0, 100);
    sim.Advance(30);
    // The same window and id replace the running timer. The first due time of 100 ms is dropped,
    // and the period counts anew from 30 ms.
    sim.SetTimer(window, 0, 100);
    sim.Advance(30);
    sim.SetTimer(window, 0, 100);  // the last of three, at 60 ms
    // Reaches 159 ms, one short of the due time 60 + 100 = 160, so an off-by-one in either
    // direction would show.
    sim.Advance(99);
    EXPECT_TRUE(probe.Of(Msg::Timer).empty());
    sim.Advance(1);
    sim.Advance(250);
    std::vector<int64_t> firedAt;
    for (const auto& t : probe.Of(Msg::Timer)) {
        firedAt.push_back(t.atMs);
    }
    // One Advance of 250 ms covers two ticks, and each is stamped with its own due time and not
    // with the end of the step. The clock then stands at 60 + 99 + 1 + 250 = 410.
    EXPECT_EQ(firedAt, (std::vector<int64_t>{160, 260, 360}));
    EXPECT_EQ(sim.ElapsedMs(), 410);
}

TEST_F(SimDesktopTest, TimersFireInTimeOrderAndStopWithTheirWindow) {
    Probe dialog(sim);
    dialog.onInit = [&] {
        sim.SetTimer(dialog.m_hWnd, 1, 70);
        sim.SetTimer(dialog.m_hWnd, 2, 50);
    };
    // The time passes while the dialog is open. Afterwards the window is gone, so the later 500 ms
    // must add no tick.
    sim.dialogAnswer = [](SimDesktop& desk, WindowHandle) { desk.Advance(150); };
    sim.DoModal(dialog, kVisibleProbe, kNoWindow);
    std::vector<uintptr_t> ids;
    for (const auto& t : dialog.Of(Msg::Timer)) {
        ids.push_back(t.wParam);
    }
    // Timer 2 fires at 50, 100 and 150, timer 1 at 70 and 140. The tick due exactly at the end of
    // the 150 ms is included.
    EXPECT_EQ(ids, (std::vector<uintptr_t>{2, 1, 2, 1, 2}));  // 50, 70, 100, 140, 150

    sim.Advance(500);
    EXPECT_EQ(dialog.Of(Msg::Timer).size(), 5u) << "the timers ended with the window";
}

// ---- Keys and hot keys ----------------------------------------------------------------------

TEST_F(SimDesktopTest, KeyStateRemembersAPressUntilItIsQueried) {
    EXPECT_EQ(sim.GetAsyncKeyState(Vk::Control), 0);
    sim.KeyDown(Vk::Control);
    EXPECT_LT(sim.GetAsyncKeyState(Vk::Control), 0) << "down: the high bit";
    // While the key is held each query reports it as down; asking once does not use that up.
    EXPECT_LT(sim.GetAsyncKeyState(Vk::Control), 0);
    sim.KeyUp(Vk::Control);
    EXPECT_EQ(sim.GetAsyncKeyState(Vk::Control), 0) << "the press was already reported";

    sim.KeyDown(Vk::Shift);
    sim.KeyUp(Vk::Shift);
    // The key is already up, so the high bit is clear, but the press was not yet reported. This
    // query reports it and clears it, which is why the next one returns 0.
    EXPECT_NE(sim.GetAsyncKeyState(Vk::Shift), 0) << "pressed since the last query";
    EXPECT_EQ(sim.GetAsyncKeyState(Vk::Shift), 0);
}

TEST_F(SimDesktopTest, HotKeysAreRefusedWhenTakenAndDeliveredToTheirWindow) {
    Probe probe(sim);
    const WindowHandle window = Open(probe);
    sim.TakeHotKey(Mod::Control, 'Q');
    EXPECT_FALSE(sim.RegisterHotKey(window, 1, Mod::Control, 'Q')) << "another program has it";
    EXPECT_TRUE(sim.RegisterHotKey(window, 0xA26, Mod::Control, Vk::Up));
    // The combination is refused although the window and the program are the same; a different id
    // does not make it free.
    EXPECT_FALSE(sim.RegisterHotKey(window, 7, Mod::Control, Vk::Up)) << "taken by ourselves";
    EXPECT_FALSE(sim.RegisterHotKey(window, 0xA26, Mod::Alt, 'Z')) << "the id is in use";
    EXPECT_FALSE(sim.UnregisterHotKey(window, 99));

    // Nothing is delivered for Alt+Z, which shows that the refused registration left no trace.
    EXPECT_FALSE(sim.PressHotKey(Mod::Alt, 'Z'));
    EXPECT_TRUE(sim.PressHotKey(Mod::Control, Vk::Up));
    const auto hot = probe.Of(Msg::HotKey);
    ASSERT_EQ(hot.size(), 1u);
    EXPECT_EQ(hot[0].wParam, 0xA26u);
    // WM_HOTKEY carries the id in wParam, with the modifiers in the low word of lParam and the key
    // in the high word.
    EXPECT_EQ(static_cast<uint32_t>(hot[0].lParam), MakeLong(Mod::Control, Vk::Up));

    EXPECT_TRUE(sim.UnregisterHotKey(window, 0xA26));
    EXPECT_TRUE(sim.RegisterHotKey(window, 7, Mod::Control, Vk::Up)) << "free again";
    EXPECT_EQ(sim.HotKeysOf(window).size(), 1u);
}

TEST_F(SimDesktopTest, KeysGoThroughPreTranslationThenTheDialogManager) {
    struct Filter : Probe {
        using Probe::Probe;
        // Returning true consumes the key before the dialog manager or the focused control sees
        // it. Every call is recorded, but Vk::Prior is the one key taken.
        bool PreTranslateMessage(uint32_t message, WindowHandle target, uintptr_t wParam,
                                 intptr_t) override {
            seen.push_back({message, target, wParam});
            return wParam == Vk::Prior;
        }
        struct Seen {
            uint32_t message;
            WindowHandle target;
            uintptr_t key;
        };
        std::vector<Seen> seen;
    };
    Filter dialog(sim);
    sim.dialogAnswer = [&](SimDesktop& desk, WindowHandle handle) {
        // Activation is what gives the focus to the edit control; the keys pressed below go to the
        // focused control.
        desk.Activate(handle);
        const WindowHandle edit = desk.GetDlgItem(handle, kEditId);
        // A failed ASSERT in a lambda returns from the lambda alone, so the test body goes on
        // after DoModal.
        ASSERT_EQ(desk.GetFocus(), edit) << "the first control that takes the focus";
        EXPECT_TRUE(desk.PressKey(Vk::Prior));
        ASSERT_EQ(dialog.seen.size(), 1u);
        EXPECT_EQ(dialog.seen[0].target, edit);
        EXPECT_FALSE(desk.PressKey(0x0D)) << "Enter is a new line in this edit control";
        EXPECT_FALSE(desk.Window(handle).endResult.has_value());
        desk.TypeText(u"typed");
        // The typed text replaces what the edit held, so nothing of the initial "start" remains.
        EXPECT_EQ(desk.Control(edit).text, u"typed");
        EXPECT_FALSE(desk.PressKey(Vk::Escape));  // not consumed: the dialog is cancelled
    };
    EXPECT_EQ(sim.DoModal(dialog, kVisibleProbe, kNoWindow), Id::Cancel);
    EXPECT_EQ(dialog.Of(Msg::Command).front().wParam, MakeLong(kEditId, Notify::EditChange));
}

TEST_F(SimDesktopTest, EnterPressesTheFocusedButtonElseTheDefaultOneWithItsHandle) {
    struct Case {
        int focus;  // a control of the settings dialog
        int pressed;
    };
    // With the focus on Cancel, Enter presses Cancel itself. With the focus on AlphaDefault it
    // falls back to the default button, OK.
    const Case cases[] = {{Id::Cancel, Id::Cancel}, {Res::AlphaDefault, Id::Ok}};
    for (const Case& c : cases) {
        Probe dialog(sim);
        // Declared outside the lambda because the handle is compared after DoModal has returned.
        WindowHandle button = kNoWindow;
        sim.dialogAnswer = [&](SimDesktop& desk, WindowHandle handle) {
            desk.Activate(handle);
            // Must follow Activate, which sets a focus of its own and would override an earlier
            // choice.
            desk.SetFocusTo(desk.GetDlgItem(handle, c.focus));
            button = desk.GetDlgItem(handle, c.pressed);
            EXPECT_FALSE(desk.PressKey(0x0D));
        };
        EXPECT_EQ(sim.DoModal(dialog, kSettingsDialogTemplate, kNoWindow), c.pressed) << c.focus;
        const auto commands = dialog.Of(Msg::Command);
        ASSERT_EQ(commands.size(), 1u) << c.focus;
        // A button press is WM_COMMAND with the button's id in the low word, 0 in the high word
        // and the button's handle in lParam.
        EXPECT_EQ(commands[0].wParam, MakeLong(static_cast<uint32_t>(c.pressed), 0)) << c.focus;
        EXPECT_EQ(static_cast<WindowHandle>(commands[0].lParam), button) << c.focus;
    }
}

// ---- Focus and activation -------------------------------------------------------------------

TEST_F(SimDesktopTest, ActivationMovesBetweenProgramsWithMessagesToTheProgramWindow) {
    Probe probe(sim);
    const WindowHandle window = Open(probe);
    const WindowHandle editor = sim.CreateForeignWindow("editor");
    const WindowHandle edit = sim.GetDlgItem(window, kEditId);

    sim.Activate(editor);
    EXPECT_EQ(sim.GetForegroundWindow(), editor);
    EXPECT_EQ(sim.GetActiveWindow(), kNoWindow) << "another program's window is not ours";
    EXPECT_EQ(sim.GetFocus(), kNoWindow);
    // The dialog was never active, so activating another program's window takes nothing from it
    // and sends no WM_ACTIVATE.
    EXPECT_TRUE(probe.Of(Msg::Activate).empty());

    sim.Activate(window, /*byClick=*/true);
    EXPECT_EQ(sim.GetForegroundWindow(), window);
    EXPECT_EQ(sim.GetActiveWindow(), window);
    EXPECT_EQ(sim.GetFocus(), edit);
    EXPECT_EQ(sim.ZOrder().front(), window);

    // Moves the focus from the edit to the dialog itself, so that the check after the next
    // activation can show it returning to the edit.
    sim.SetFocusTo(window);
    EXPECT_EQ(sim.GetFocus(), window);

    sim.Activate(editor);
    ASSERT_TRUE(sim.SetForegroundWindow(window));  // the program takes the foreground back
    // The three are the click activation, the loss to the editor and the return through
    // SetForegroundWindow. For the first two lParam is checked to name the window on the other
    // side of the change.
    const auto activations = probe.Of(Msg::Activate);
    ASSERT_EQ(activations.size(), 3u);
    EXPECT_EQ(activations[0].wParam, MakeLong(Wa::ClickActive, 0));
    EXPECT_EQ(static_cast<WindowHandle>(activations[0].lParam), editor);
    EXPECT_EQ(activations[1].wParam, MakeLong(Wa::Inactive, 0));
    EXPECT_EQ(static_cast<WindowHandle>(activations[1].lParam), editor);
    EXPECT_EQ(activations[2].wParam, MakeLong(Wa::Active, 0));
    EXPECT_EQ(sim.GetFocus(), edit);

    sim.Activate(editor);
    sim.ShowWindow(window, Sw::ShowNoActivate);
    // The fourth message is the deactivation caused by Activate(editor) just before; showing the
    // window without activation adds none.
    EXPECT_EQ(probe.Of(Msg::Activate).size(), 4u) << "SW_SHOWNOACTIVATE";
    EXPECT_EQ(sim.GetForegroundWindow(), editor);
}

// ---- Shell ------------------------------------------------------------------------------------

TEST_F(SimDesktopTest, TrayKeepsItsRecordAndShowsTheBalloonText) {
    Probe probe(sim);
    const WindowHandle window = Open(probe);
    NotifyIconData icon;
    icon.hWnd = window;
    icon.uID = 0;
    // The flags say which fields count. Here they cover the callback message, the icon and the
    // tip, so no balloon appears.
    icon.uFlags = Nif::Message | Nif::Icon | Nif::Tip;
    icon.uCallbackMessage = Msg::TrayCallback;
    icon.szTip = u"tip";
    ASSERT_TRUE(sim.Shell_NotifyIcon(Nim::Add, icon));
    EXPECT_EQ(sim.Balloon(), u"");

    NotifyIconData info = icon;
    // With Nif::Info alone the call updates the balloon text and leaves the stored tip untouched,
    // even though szTip holds a new value.
    info.uFlags = Nif::Info;
    info.szInfo = u"03 [14:05] hello";
    info.szTip = u"ignored without NIF_TIP";
    sim.Shell_NotifyIcon(Nim::Modify, info);
    EXPECT_EQ(sim.Balloon(), u"03 [14:05] hello");
    EXPECT_EQ(sim.TrayIcon().szTip, u"tip");
    // A modify with Nif::Info and an empty text takes the balloon away.
    info.szInfo.clear();
    sim.Shell_NotifyIcon(Nim::Modify, info);
    EXPECT_EQ(sim.Balloon(), u"");

    sim.ClickTray(Msg::LButtonDown);
    const auto clicks = probe.Of(Msg::TrayCallback);
    ASSERT_EQ(clicks.size(), 1u);
    // The icon's callback message carries the mouse message in lParam, which is how a handler
    // tells the kinds of click apart.
    EXPECT_EQ(clicks[0].lParam, static_cast<intptr_t>(Msg::LButtonDown));

    sim.Shell_NotifyIcon(Nim::Delete, icon);
    EXPECT_FALSE(sim.TrayIconShown());
    EXPECT_EQ(sim.trayOperations,
              (std::vector<uint32_t>{Nim::Add, Nim::Modify, Nim::Modify, Nim::Delete}));
}

TEST_F(SimDesktopTest, PopupMenuReportsHoverAndCloseThenPostsTheChoice) {
    Probe probe(sim);
    const WindowHandle window = Open(probe);
    Menu menu;
    AppendMenu(menu, 32775, u"Settings");
    AppendMenu(menu, 32771, u"Exit");
    // Called while the menu is up, in place of a user. The answer lists the items hovered over in
    // order, then the chosen command, and whether Escape is pressed.
    sim.menuAnswer = [&](const Menu& shown, Point at) {
        EXPECT_EQ(shown.items.size(), 2u);
        EXPECT_EQ(at, (Point{5, 6}));
        return MenuAnswer{{32775, 32771}, 32771, /*escape=*/true};
    };
    ASSERT_TRUE(sim.TrackPopupMenu(menu, Tpm::RightButton, Point{5, 6}, window));
    const auto selects = probe.Of(Msg::MenuSelect);
    // Two hovered items and the closing notice make 3. The closing one is recognised by 0xFFFF in
    // the high word and a zero lParam.
    ASSERT_EQ(selects.size(), 3u);
    EXPECT_EQ(selects[0].wParam, MakeLong(32775, 0));
    EXPECT_NE(selects[0].lParam, 0);
    EXPECT_EQ(selects[2].wParam, MakeLong(0, 0xFFFF));
    EXPECT_EQ(selects[2].lParam, 0);
    EXPECT_TRUE(probe.Of(Msg::Command).empty()) << "the choice is posted, not sent";
    // Escape was pressed and released while the menu was open, so the unreported press still shows
    // here although the key is up.
    EXPECT_NE(sim.GetAsyncKeyState(Vk::Escape), 0);
    EXPECT_FALSE(sim.IsKeyDown(Vk::Escape));

    // Delivers what was posted without letting any time pass.
    sim.Advance(0);
    const auto commands = probe.Of(Msg::Command);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 32771u);
    EXPECT_EQ(sim.menusTracked, 1);
}

TEST_F(SimDesktopTest, MessageBoxesAreRecordedAndRunTheirLoop) {
    Probe probe(sim);
    const WindowHandle window = Open(probe);
    sim.SetTimer(window, 0, 100);
    // Runs while the box is open, so the timer set above gets its ticks at 100 and 200 ms before
    // MessageBox returns.
    sim.inMessageBox = [](SimDesktop& desk) { desk.Advance(250); };
    EXPECT_EQ(sim.MessageBox(window, u"OpenClipboard FAIL", u"Kestrio", Mb::Ok), Id::Ok);
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text, u"OpenClipboard FAIL");
    EXPECT_EQ(sim.messageBoxes[0].owner, window);
    EXPECT_EQ(probe.Of(Msg::Timer).size(), 2u) << "ticks go on inside the box";
}

// ---- Files and time ---------------------------------------------------------------------------

TEST_F(SimDesktopTest, AFailedReplaceLeavesTheOldFileWhole) {
    sim.files["Kestrio.dat"] = "old";
    // Three bytes of space refuse the six of "longer" but take the three of "new", so a text that
    // fits exactly is accepted.
    sim.diskSpace = 3;
    EXPECT_FALSE(sim.ReplaceFile("Kestrio.dat", "longer"));
    EXPECT_EQ(sim.ReadFile("Kestrio.dat"), "old");
    EXPECT_TRUE(sim.ReplaceFile("Kestrio.dat", "new"));
    // Makes the replace fail at the opening step instead of for lack of space; the content must
    // again be the previous one.
    sim.failFileOpen = true;
    EXPECT_FALSE(sim.ReplaceFile("Kestrio.dat", "x"));
    EXPECT_EQ(sim.ReadFile("Kestrio.dat"), "new");
    EXPECT_EQ(sim.ReadFile("missing"), std::nullopt);
}

TEST_F(SimDesktopTest, ClockAndLocalTime) {
    sim.Advance(61500);
    // Now counts whole seconds: 61500 ms gives 61, with the half second dropped.
    EXPECT_EQ(sim.Now(), sim.epoch + 61);
    sim.localOffsetSeconds = 9 * 3600;
    // Formats the epoch itself, not Now, so the minute advanced above plays no part. The offset of
    // 9 hours turns 14:05 UTC into 23:05.
    EXPECT_EQ(sim.FormatLocalTime(sim.epoch, "%H:%M"), u"23:05");
    // A time too large to be expressed as a calendar date yields nullopt and no text.
    EXPECT_EQ(sim.FormatLocalTime(INT64_MAX, "%H:%M"), std::nullopt);
}

}  // namespace
}  // namespace kestrio::sim
