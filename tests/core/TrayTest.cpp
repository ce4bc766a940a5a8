// The tray icon: its balloon texts, the conditions that silence it, and its clicks.
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "KestrioTest.h"

namespace kestrio {
namespace {

// Runs the dialog against a simulated desktop and checks what its tray icon sends and how it
// reacts to clicks. A test starts the dialog, sets its state directly or through simulated copies
// and ticks, then reads back the balloon, the countdown and the tray operations. The operation log
// keeps growing, so tests note its size before an action and compare what was added. Start leaves
// the clipboard chain unjoined, which silences balloons; StartJoined gets past that.
class TrayTest : public KestrioTest {
protected:
    // A wall-clock time of the sim's first day (it starts at 14:05:00, local = UTC).
    TimeT At(int hour, int minute) const {
        // Subtracting 845 minutes from the epoch gives midnight. At(9, 41) is epoch - 50700 +
        // 34860, or 15840 seconds before the start.
        return sim.epoch - (14 * 60 + 5) * 60 + (hour * 60 + minute) * 60;
    }
    // The NIM_* operations sent since `from`.
    std::vector<uint32_t> TrayOperationsSince(size_t from) const {
        // `from` must be a size read earlier from the same log; a larger value would start past
        // the end.
        return std::vector<uint32_t>(sim.trayOperations.begin() + static_cast<long>(from),
                                     sim.trayOperations.end());
    }
};

struct BalloonCase {
    const char* name;
    // Runs on a dialog shared by all cases, so it must set each field its expected text depends
    // on, unless an earlier case or start-up left it right.
    std::function<void(CKestrioDlg&, TimeT nineFortyOne)> arrange;
    // With nullopt, ShowBalloon builds the text from the dialog's current group and entry.
    std::optional<std::u16string> text;
    std::u16string shown;
};

TEST_F(TrayTest, BalloonTextForEachKindOfEntry) {
    const BalloonCase cases[] = {
        {"newest history entry",
         [](CKestrioDlg& dlg, TimeT) {
             dlg.curGroup = 0;
             dlg.histSerial = 7;
             dlg.histNewest = 7;
             dlg.histCount = 8;
             dlg.curIndex[0] = 7;
             dlg.histTimes[7] = dlg.histTimes[0];  // start-up time, 14:05
         },
         std::nullopt, u"07 [14:05]"},
        {"slot behind the ring's wrap point",
         [](CKestrioDlg& dlg, TimeT t) {
             dlg.curGroup = 0;
             // Serial 35 sits in slot 35 % 32 = 3. Slot 30 is five entries older, going back
             // across slot 0, so its serial is 35 - 5 = 30.
             dlg.histSerial = 35;
             dlg.histNewest = 3;
             dlg.histCount = 32;
             dlg.curIndex[0] = 30;
             dlg.histTimes[30] = t;
         },
         std::nullopt, u"30 [09:41]"},
        {"three-digit serial",
         [](CKestrioDlg& dlg, TimeT t) {
             dlg.curGroup = 0;
             dlg.histSerial = 123;
             // 123 % 32 is slot 27, so the expected text shows that the serial is printed, not the
             // slot, and that two digits is a minimum width.
             dlg.histNewest = 123 % 32;
             dlg.histCount = 32;
             dlg.curIndex[0] = 123 % 32;
             dlg.histTimes[123 % 32] = t;
         },
         std::nullopt, u"123 [09:41]"},
        {"capture time that cannot be converted",
         [](CKestrioDlg& dlg, TimeT) {
             dlg.curGroup = 0;
             dlg.histSerial = 5;
             dlg.histNewest = 5;
             dlg.histCount = 6;
             dlg.curIndex[0] = 5;
             // No calendar time exists for this value; the brackets must still appear, with
             // nothing between them.
             dlg.histTimes[5] = std::numeric_limits<TimeT>::max();
         },
         std::nullopt, u"05 []"},
        {"green template",
         [](CKestrioDlg& dlg, TimeT) {
             dlg.curGroup = 2;
             dlg.curIndex[2] = 5;
         },
         std::nullopt, u"G05"},
        {"blue template",
         [](CKestrioDlg& dlg, TimeT) {
             dlg.curGroup = 3;
             dlg.curIndex[3] = 12;
         },
         std::nullopt, u"B12"},
        {"red template", [](CKestrioDlg& dlg, TimeT) { dlg.curGroup = 1; }, std::nullopt, u"R00"},
        {"a notice is displayed", [](CKestrioDlg& dlg, TimeT) { dlg.curGroup = -1; }, std::nullopt,
         u"not TEXT"},
        {"a given text", [](CKestrioDlg& dlg, TimeT) { dlg.curGroup = 2; },
         u"clipboard chain repaired", u"clipboard chain repaired"},
        {"a given text longer than the balloon holds", [](CKestrioDlg&, TimeT) {},
         std::u16string(300, u'x'), std::u16string(255, u'x')},
    };
    CKestrioDlg& dlg = StartJoined();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(dlg, At(9, 41));
        // Taken per case, so operations from start-up and earlier cases stay out of the
        // comparison.
        const size_t before = sim.trayOperations.size();
        dlg.ShowBalloon(10000, c.text);
        EXPECT_EQ(ToUtf8(sim.Balloon()), ToUtf8(c.shown));
        // With the info flag alone, the update leaves the icon's tip and callback untouched, as
        // checked after the loop.
        EXPECT_EQ(dlg.trayData.uFlags, Nif::Info);
        // Sent twice, the record unchanged in between.
        EXPECT_EQ(TrayOperationsSince(before), (std::vector<uint32_t>{Nim::Modify, Nim::Modify}));
        EXPECT_EQ(dlg.balloonCountdown, 10000u);
    }
    // The tip and the callback stay as start-up set them.
    EXPECT_EQ(sim.TrayIcon().szTip, u"Kestrio-1.1.21");
    EXPECT_EQ(sim.TrayIcon().uCallbackMessage, Msg::TrayCallback);
}

TEST_F(TrayTest, CapturedTextsAreNamedBySerialAndTime) {
    StartJoined();
    WorkElsewhere();
    for (int i = 1; i <= 7; ++i) {
        sim.CopyText(Format16("text %d", i));
        sim.Tick();
    }
    EXPECT_EQ(WindowText(), u"text 7");
    EXPECT_EQ(ToUtf8(sim.Balloon()), "07 [14:05]");
    // Each capture restarts the countdown; without that, seven ticks would have left 800.
    EXPECT_EQ(sim.Dlg().balloonCountdown, 1500u - 100u);  // a capture's balloon, one tick on
}

TEST_F(TrayTest, SwitchedOffBalloonsShowNothingButCanStillBeHidden) {
    CKestrioDlg& dlg = StartJoined();
    dlg.ShowBalloon(5000, u"before");
    // Switched off after a balloon is up, so the checks below can tell an untouched balloon from a
    // cleared one.
    dlg.settings.iconNotif = 0;
    const size_t before = sim.trayOperations.size();
    const uint32_t countdown = dlg.balloonCountdown;

    dlg.ShowBalloon(10000, std::nullopt);
    dlg.ShowBalloon(1500, u"a notice");
    EXPECT_EQ(sim.Balloon(), u"before");
    EXPECT_EQ(dlg.balloonCountdown, countdown);
    EXPECT_EQ(sim.trayOperations.size(), before);

    dlg.HideBalloon();
    // Hiding ignores the setting and sends one update, where showing sends two.
    EXPECT_EQ(TrayOperationsSince(before), std::vector<uint32_t>{Nim::Modify});
    EXPECT_EQ(sim.Balloon(), u"");
    EXPECT_EQ(sim.TrayIcon().szInfoTitle, u"");
    EXPECT_EQ(dlg.balloonCountdown, 0u);
}

TEST_F(TrayTest, NoBalloonBeforeTheChainIsJoined) {
    CKestrioDlg& dlg = Start();
    // If the chain were already joined, the silence checked below would prove nothing.
    ASSERT_EQ(dlg.chainState, ChainState::JoinDue);
    const size_t before = sim.trayOperations.size();
    dlg.ShowBalloon(5000, u"too early");
    EXPECT_EQ(sim.Balloon(), u"");
    EXPECT_EQ(dlg.balloonCountdown, 0u);
    EXPECT_EQ(sim.trayOperations.size(), before);

    // The first tick's read shows the clipboard's text but no balloon for it.
    sim.CopyText(u"on the clipboard before the first tick");
    sim.Tick();
    EXPECT_EQ(WindowText(), u"on the clipboard before the first tick");
    EXPECT_EQ(dlg.chainState, ChainState::Joined);
    EXPECT_EQ(sim.Balloon(), u"");
    EXPECT_EQ(dlg.balloonCountdown, 0u);
}

TEST_F(TrayTest, LeftClickBringsTheWindowForward) {
    StartJoined();
    const WindowHandle editor = WorkElsewhere();
    // Makes sure the click, not the starting state, is what brings the main window forward.
    ASSERT_EQ(sim.GetForegroundWindow(), editor);
    sim.ClickTray(Msg::LButtonDown);
    EXPECT_EQ(sim.GetForegroundWindow(), sim.MainWindow());
    EXPECT_EQ(sim.TracesContaining("WM_LBUTTONDOWN").size(), 1u);
    EXPECT_EQ(sim.menusTracked, 0);
}

TEST_F(TrayTest, RightClickOpensTheMenuAtTheCursorWithTheWindowInFront) {
    StartJoined();
    WorkElsewhere();
    sim.MoveCursor({700, 740});
    // Stays empty if the menu never opens, so the comparison below fails in that case too.
    std::optional<WindowHandle> foregroundWhileOpen;
    sim.menuAnswer = [&](const Menu&, Point) {
        // Sampled while the menu is open, because the foreground window after it closes would not
        // show the order of steps.
        foregroundWhileOpen = sim.GetForegroundWindow();
        return sim::MenuAnswer{};
    };
    sim.ClickTray(Msg::RButtonDown);
    EXPECT_EQ(sim.menusTracked, 1);
    EXPECT_EQ(sim.lastMenuPoint, (Point{700, 740}));
    EXPECT_EQ(foregroundWhileOpen, sim.MainWindow());
    EXPECT_EQ(sim.TracesContaining("WM_RBUTTONDOWN").size(), 1u);
}

TEST_F(TrayTest, OtherMouseMessagesAreLeftToTheDesktop) {
    StartJoined();
    const WindowHandle editor = WorkElsewhere();
    // A click also delivers button-up messages, so reacting to those would handle one click twice.
    for (uint32_t message : {Msg::LButtonDblClk, Msg::LButtonUp, Msg::RButtonUp, Msg::MouseMove}) {
        sim.ClickTray(message);
    }
    EXPECT_EQ(sim.GetForegroundWindow(), editor);
    EXPECT_EQ(sim.menusTracked, 0);
    // The shared ending matches both the left and the right button's trace.
    EXPECT_TRUE(sim.TracesContaining("BUTTONDOWN").empty());
}

}  // namespace
}  // namespace kestrio
