// The 100 ms tick on the simulated desktop: its order, the chord and its latch, the balloon
// countdown, the keep-on-screen check and the foreground hand-back.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "KestrioTest.h"

namespace kestrio {
namespace {

class TickFixture : public KestrioTest {
protected:
    size_t CountCalls(const std::string& name, size_t from = 0) const {
        return static_cast<size_t>(
            std::count(sim.calls.begin() + static_cast<ptrdiff_t>(from), sim.calls.end(), name));
    }
    size_t IndexOfCall(const std::string& name, size_t from = 0) const {
        const auto it =
            std::find(sim.calls.begin() + static_cast<ptrdiff_t>(from), sim.calls.end(), name);
        return static_cast<size_t>(it - sim.calls.begin());
    }
    size_t ClipboardReads() const { return sim.TracesContaining("GetTextFromClilpboard()").size(); }
    // The balloon operations (NIM_MODIFY) since `from`.
    size_t BalloonOps(size_t from) const {
        return static_cast<size_t>(
            std::count(sim.trayOperations.begin() + static_cast<ptrdiff_t>(from),
                       sim.trayOperations.end(), Nim::Modify));
    }
    // Puts the cursor well away from the window, so the distance is at its maximum.
    void CursorFarAway() { sim.MoveCursor({0, 0}); }
    // Moves the window's kept rectangle and applies it, as a drag would.
    void PlaceWindow(CKestrioDlg& dlg, Rect rect) {
        dlg.windowRect = rect;
        sim.SetWindowPlacement(sim.MainWindow(), dlg.windowPlacement);
    }
    Rect PlacedRect() { return sim.Window(sim.MainWindow()).placement.normalPosition; }
};

// Every tick test runs twice: with each timer firing delivered, and with the desktop
// honouring the program's holds of idle ticks. What the user sees must not differ.
class TickTest : public TickFixture, public ::testing::WithParamInterface<bool> {
protected:
    TickTest() { sim.holdIdleTicks = GetParam(); }
};

TEST_P(TickTest, JoinTickReadsTheClipboardBeforeJoiningAndTracksFocus) {
    sim.CopyText(u"copied before start");
    CKestrioDlg& dlg = Start();
    // The focus leaves the edit control for the window itself, the activation stays.
    sim.SetFocusTo(sim.MainWindow());
    sim.calls.clear();
    sim.traces.clear();

    sim.Tick();

    // The read comes first: the chain is not joined yet, so its text is shown.
    const size_t open = IndexOfCall("OpenClipboard");
    const size_t join = IndexOfCall("SetClipboardViewer");
    ASSERT_LT(open, sim.calls.size());
    ASSERT_LT(join, sim.calls.size());
    EXPECT_LT(open, join);
    EXPECT_EQ(WindowText(), u"copied before start");
    EXPECT_EQ(dlg.chainState, ChainState::Joined);
    EXPECT_EQ(sim.ChainHead(), sim.MainWindow());
    // Focus tracking ran in the same tick: the focus is off the edit control.
    EXPECT_EQ(sim.TracesContaining("LostFocus").size(), 1u);
    EXPECT_EQ(dlg.focusMode, FocusMode::None);
}

TEST_P(TickTest, NoFocusTrackingBeforeTheJoin) {
    CKestrioDlg& dlg = Start();
    dlg.chainState = ChainState::NotStarted;  // as if start-up had not asked for a join
    sim.SetFocusTo(sim.MainWindow());
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::Focus);
    EXPECT_TRUE(sim.TracesContaining("LostFocus").empty());
}

TEST_P(TickTest, FocusTrackingEntersFocusModeOnlyWithTheEditFocused) {
    CKestrioDlg& dlg = Start();
    sim.Activate(sim.CreateForeignWindow("editor"));
    // Back to the window before the join: the activation itself changes nothing yet.
    sim.Activate(sim.MainWindow());
    sim.SetFocusTo(sim.MainWindow());
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::None) << "the keyboard focus is not in the edit control";
    sim.SetFocusTo(sim.EditControl());
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::Focus);
}

TEST_P(TickTest, AnnouncedChangeIsReadOnTheNextTick) {
    StartJoined();
    WorkElsewhere();
    sim.CopyText(u"fresh");
    EXPECT_NE(WindowText(), u"fresh");
    sim.Tick();
    EXPECT_EQ(WindowText(), u"fresh");
}

TEST_P(TickTest, ForeignForegroundIsRememberedOnce) {
    CKestrioDlg& dlg = StartJoined();
    const WindowHandle editor = WorkElsewhere();
    EXPECT_EQ(dlg.otherFocus, editor);
    const auto traces = sim.TracesContaining("OtherFocus=");
    ASSERT_EQ(traces.size(), 1u);
    char expected[32];
    std::snprintf(expected, sizeof expected, "OtherFocus=%X\n", static_cast<unsigned>(editor));
    EXPECT_EQ(traces.front(), expected);
    const size_t traced = traces.size();
    sim.Tick(5);
    EXPECT_EQ(sim.TracesContaining("OtherFocus=").size(), traced);
    const WindowHandle browser = sim.CreateForeignWindow("browser");
    sim.Activate(browser);
    sim.Tick();
    EXPECT_EQ(dlg.otherFocus, browser);
    EXPECT_EQ(sim.TracesContaining("OtherFocus=").size(), traced + 1);
}

TEST_P(TickTest, CursorDistanceDrivesTheOpacityInModeNone) {
    CKestrioDlg& dlg = StartJoined();
    CursorFarAway();
    WorkElsewhere();
    ASSERT_EQ(dlg.focusMode, FocusMode::None);
    EXPECT_EQ(sim.Window(sim.MainWindow()).alpha, 100);
    // 30 pixels left and 20 above the window: distance 50.
    sim.MoveCursor({dlg.windowRect.left - 30, dlg.windowRect.top - 20});
    sim.Tick();
    EXPECT_EQ(dlg.mouseDistance, 50);
    EXPECT_EQ(sim.Window(sim.MainWindow()).alpha, 65);
    // On the bottom-right corner: inside.
    sim.MoveCursor({dlg.windowRect.right, dlg.windowRect.bottom});
    sim.Tick();
    EXPECT_EQ(dlg.mouseDistance, 0);
    EXPECT_EQ(sim.Window(sim.MainWindow()).alpha, 30);
}

TEST_P(TickTest, ChordIsAnExactSetOfModifiers) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    sim.KeyDown(Vk::Control);
    sim.KeyDown(Vk::Shift);
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::None) << "Ctrl+Shift is not the chord Ctrl";
    sim.KeyUp(Vk::Shift);
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::Active);
    EXPECT_EQ(sim.Window(sim.MainWindow()).alpha, 200);
    EXPECT_TRUE(sim.Window(sim.MainWindow()).topmost);
    EXPECT_FALSE(sim.Window(sim.MainWindow()).exStyle & ExStyle::Transparent);
    sim.KeyDown(Vk::RWin);
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::None) << "a right Windows key breaks the chord too";
}

TEST_P(TickTest, ChordOfOtherModifiers) {
    struct Case {
        int32_t ctrl, shift, alt, win;
        std::vector<uint32_t> held;
        bool matches;
    } cases[] = {
        {0, 1, 1, 0, {Vk::Shift, Vk::Menu}, true},
        {0, 0, 0, 1, {Vk::LWin}, true},
        {0, 0, 0, 1, {Vk::RWin}, true},
        {0, 0, 0, 1, {Vk::LWin, Vk::Control}, false},
        {0, 0, 0, 0, {}, true},
        {0, 0, 0, 0, {Vk::Menu}, false},
        {2, 0, 0, 0, {Vk::Control}, false},
    };
    for (const auto& c : cases) {
        SimSession desk;
        desk.holdIdleTicks = GetParam();
        CKestrioDlg& dlg = desk.Start();
        desk.Tick();
        dlg.settings.ctrl = c.ctrl;
        dlg.settings.shift = c.shift;
        dlg.settings.alt = c.alt;
        dlg.settings.win = c.win;
        desk.Activate(desk.CreateForeignWindow("editor"));
        for (const uint32_t vk : c.held) {
            desk.KeyDown(vk);
        }
        desk.Tick();
        desk.Tick();
        EXPECT_EQ(dlg.focusMode, c.matches ? FocusMode::Active : FocusMode::None)
            << c.ctrl << c.shift << c.alt << c.win << " with " << c.held.size() << " keys";
    }
}

TEST_P(TickTest, LatchGivesOneBalloonAndOneRecheckPerPress) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    // A text on the clipboard, already shown: a recheck finds nothing new to announce.
    sim.CopyText(u"shown already");
    sim.Tick(20);
    const size_t reads = ClipboardReads();
    const size_t ops = sim.trayOperations.size();
    sim.KeyDown(Vk::Control);
    sim.Tick(20);
    EXPECT_EQ(ClipboardReads(), reads + 1);
    EXPECT_FALSE(sim.Balloon().empty());
    // One balloon (which the tray sends as its modify operations), shown once.
    const size_t shown = BalloonOps(ops);
    EXPECT_GT(shown, 0u);
    sim.Tick(10);
    EXPECT_EQ(BalloonOps(ops), shown);
    EXPECT_EQ(ClipboardReads(), reads + 1);
    EXPECT_TRUE(dlg.activeShown);

    sim.KeyUp(Vk::Control);
    sim.Tick();
    EXPECT_FALSE(dlg.activeShown);
    EXPECT_TRUE(sim.Balloon().empty());
    EXPECT_EQ(dlg.focusMode, FocusMode::None);

    sim.KeyDown(Vk::Control);
    sim.Tick();
    EXPECT_EQ(ClipboardReads(), reads + 2) << "a second press rechecks again";
}

TEST_P(TickTest, ChordInFocusModeKeepsTheModeButShowsAndClears) {
    CKestrioDlg& dlg = StartJoined();
    ASSERT_EQ(dlg.focusMode, FocusMode::Focus);
    const size_t reads = ClipboardReads();
    sim.KeyDown(Vk::Control);
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::Focus);
    EXPECT_FALSE(sim.Balloon().empty());
    EXPECT_EQ(ClipboardReads(), reads + 1);
    sim.KeyUp(Vk::Control);
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::Focus);
    EXPECT_TRUE(sim.Balloon().empty());
}

// A hot key shows the list window whatever the chord; only a tick that sees the chord
// released hides it. A chord let go of before the first tick after the hot key still reads
// as pressed once (the key state's "pressed since the last query" bit), so that tick sees it
// held and the next one sees it released.
TEST_P(TickTest, HotKeyListGoesOnceTheChordIsUpHoweverQuick) {
    struct Case {
        const char* what;
        int ticksHeldBefore;        // ticks with Ctrl down before the hot key
        int ticksHeldAfter;         // ticks with Ctrl still down after it
        bool releasedBeforeHotKey;  // the hot key comes after the keys are up
    };
    const Case cases[] = {
        {"held through ticks", 3, 3, false},
        {"pressed and released between two ticks", 0, 0, false},
        {"held before, released before the next tick", 2, 0, false},
        {"fired after the keys are up", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimSession desk;
        desk.holdIdleTicks = GetParam();
        CKestrioDlg& dlg = desk.Start();
        desk.Tick();
        const WindowHandle editor = desk.CreateForeignWindow("editor");
        desk.Activate(editor);
        desk.CopyText(u"older");
        desk.Tick();
        desk.CopyText(u"newer");
        desk.Tick(3);
        ASSERT_EQ(dlg.focusMode, FocusMode::None);

        desk.KeyDown(Vk::Control);
        desk.Tick(c.ticksHeldBefore);
        if (c.releasedBeforeHotKey) {
            desk.KeyUp(Vk::Control);
        }
        ASSERT_TRUE(desk.PressHotKey(Mod::Control, Vk::Up));
        EXPECT_TRUE(desk.Window(desk.ListWindow()).visible);
        desk.Tick(c.ticksHeldAfter);
        EXPECT_TRUE(desk.Window(desk.ListWindow()).visible) << "shown while the chord is held";
        desk.KeyUp(Vk::Control);
        desk.Tick(2);
        EXPECT_FALSE(desk.Window(desk.ListWindow()).visible) << "gone two ticks after the release";
        EXPECT_FALSE(dlg.activeShown);
        EXPECT_EQ(dlg.focusMode, FocusMode::None);
    }
}

TEST_P(TickTest, BalloonCountdownInTicks) {
    struct Case {
        uint32_t durationMs;
        int ticks;
    } cases[] = {{1500, 15}, {5000, 50}, {150, 2}, {100, 1}};
    for (const auto& c : cases) {
        SimSession desk;
        desk.holdIdleTicks = GetParam();
        CKestrioDlg& dlg = desk.Start();
        desk.Tick();
        dlg.ShowBalloon(c.durationMs, u"note");
        ASSERT_EQ(desk.Balloon(), u"note");
        desk.Tick(c.ticks - 1);
        EXPECT_EQ(desk.Balloon(), u"note") << c.durationMs << " ms, tick " << c.ticks - 1;
        desk.Tick();
        EXPECT_TRUE(desk.Balloon().empty()) << c.durationMs << " ms, tick " << c.ticks;
        EXPECT_EQ(dlg.balloonCountdown, 0u);
    }
}

TEST_P(TickTest, KeepOnScreenOnTheHundredthTick) {
    CKestrioDlg& dlg = Start();
    sim.virtualScreen = {-1280, 0, 1024, 768};  // a second monitor to the left
    // The left edge 500 pixels left of the virtual screen.
    PlaceWindow(dlg, {-1780, 600, -1380, 680});
    sim.Tick(99);
    EXPECT_EQ(PlacedRect().left, -1780);
    sim.Tick();
    EXPECT_EQ(PlacedRect(), (Rect{-1280, 600, -880, 680}));
    EXPECT_EQ(dlg.windowRect, (Rect{-1280, 600, -880, 680}));
    // The next check is 100 ticks later.
    PlaceWindow(dlg, {900, 700, 1300, 900});
    sim.Tick(99);
    EXPECT_EQ(PlacedRect().left, 900);
    sim.Tick();
    EXPECT_EQ(PlacedRect(), (Rect{624, 568, 1024, 768}));
}

TEST_P(TickTest, KeepOnScreenWiderThanTheScreenEndsOnTheRightEdge) {
    CKestrioDlg& dlg = Start();
    PlaceWindow(dlg, {-100, 100, 1200, 180});
    dlg.clampCountdown = 100;
    const size_t before = sim.calls.size();
    sim.Tick();
    // Moved right onto the left edge, then left onto the right edge: placed twice.
    EXPECT_EQ(PlacedRect(), (Rect{-276, 100, 1024, 180}));
    EXPECT_EQ(CountCalls("SetWindowPlacement", before), 2u);
    EXPECT_EQ(dlg.clampCountdown, 10000);
}

TEST_P(TickTest, KeepOnScreenLeavesAWindowOnScreenAlone) {
    CKestrioDlg& dlg = Start();
    dlg.clampCountdown = 100;
    const Rect before = dlg.windowRect;
    const size_t calls = sim.calls.size();
    sim.Tick();
    EXPECT_EQ(dlg.windowRect, before);
    EXPECT_EQ(CountCalls("SetWindowPlacement", calls), 0u);
}

TEST_P(TickTest, ForegroundHandBack) {
    CKestrioDlg& dlg = StartJoined();
    const WindowHandle editor = WorkElsewhere();
    // The program is in the foreground when the flag is set: the editor gets it back.
    sim.Activate(sim.MainWindow());
    dlg.restoreForeground = true;
    sim.Tick();
    EXPECT_EQ(sim.GetForegroundWindow(), editor);
    EXPECT_FALSE(dlg.restoreForeground);

    // Another window is already in front: nothing is activated, the flag is cleared.
    const WindowHandle browser = sim.CreateForeignWindow("browser");
    sim.Activate(browser);
    dlg.restoreForeground = true;
    sim.Tick();
    EXPECT_EQ(sim.GetForegroundWindow(), browser);
    EXPECT_FALSE(dlg.restoreForeground);
}

INSTANTIATE_TEST_SUITE_P(Holds, TickTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Holding" : "Ticking";
                         });

// Holds of idle ticks: the timer sleeps while nothing happens, and wakes so that each step
// still acts on the same tick as without the hold.
class TickHoldTest : public TickFixture {
protected:
    TickHoldTest() { sim.holdIdleTicks = true; }
    uint8_t Alpha() { return sim.Window(sim.MainWindow()).alpha.value_or(0); }
};

TEST_F(TickHoldTest, KeepOnScreenStillOnTheHundredthTickWhileIdle) {
    CKestrioDlg& dlg = Start();
    PlaceWindow(dlg, {-700, 600, -300, 680});
    // The timer started at 0: the 100th tick is at 10000 ms, the 200th at 20000 ms.
    sim.Advance(9999);
    EXPECT_EQ(PlacedRect().left, -700);
    EXPECT_GT(sim.HeldTicksSkipped(), 90) << "an idle program should sleep";
    sim.Advance(1);
    EXPECT_EQ(PlacedRect(), (Rect{0, 600, 400, 680}));
    PlaceWindow(dlg, {900, 600, 1300, 680});
    sim.Advance(9999);
    EXPECT_EQ(PlacedRect().left, 900);
    sim.Advance(1);
    EXPECT_EQ(PlacedRect(), (Rect{624, 600, 1024, 680}));
}

// A check that finds the window in place changes nothing: the ticks after it are held at
// once, and the next check still comes ten seconds later.
TEST_F(TickHoldTest, ACheckThatMovesNothingIsFollowedByAHold) {
    Start();
    sim.Advance(10000);
    const int64_t skipped = sim.HeldTicksSkipped();
    sim.Advance(9990);
    EXPECT_EQ(sim.HeldTicksSkipped(), skipped + 99);
}

TEST_F(TickHoldTest, InputWakesTheHeldTimerWithinOnePeriod) {
    CKestrioDlg& dlg = StartElsewhere();
    CursorFarAway();
    sim.Advance(5000);
    const int64_t skipped = sim.HeldTicksSkipped();
    ASSERT_GT(skipped, 0);
    ASSERT_EQ(Alpha(), 100);
    // Half a period after a tick's moment the cursor comes next to the window: the next
    // tick's moment, and not later, shows it.
    sim.Advance(static_cast<uint32_t>(150 - sim.ElapsedMs() % 100));
    sim.MoveCursor({dlg.windowRect.left - 10, dlg.windowRect.top});
    sim.Advance(49);
    EXPECT_EQ(Alpha(), 100);
    sim.Advance(1);
    EXPECT_EQ(dlg.mouseDistance, 10);
    EXPECT_EQ(Alpha(), 37);

    // The chord, pressed while held, is seen on the next tick; its release too.
    sim.Advance(3000);
    ASSERT_GT(sim.HeldTicksSkipped(), skipped);
    sim.Advance(30);
    sim.KeyDown(Vk::Control);
    sim.Advance(69);
    EXPECT_EQ(dlg.focusMode, FocusMode::None);
    sim.Advance(1);
    EXPECT_EQ(dlg.focusMode, FocusMode::Active);
    EXPECT_FALSE(sim.Balloon().empty());
    // Held with the chord down, after the balloon's 5000 ms ran out.
    sim.Advance(8000);
    EXPECT_TRUE(sim.Balloon().empty());
    const int64_t whileDown = sim.HeldTicksSkipped();
    sim.Advance(2000);
    EXPECT_GT(sim.HeldTicksSkipped(), whileDown);
    sim.KeyUp(Vk::Control);
    sim.Advance(100);
    EXPECT_EQ(dlg.focusMode, FocusMode::None);
    EXPECT_FALSE(dlg.activeShown);
}

// Holds past the checks: once a check has found the window in place, an idle program
// sleeps until something happens.
TEST_F(TickHoldTest, AfterACheckThatMovesNothingItSleepsUntilSomethingHappens) {
    CKestrioDlg& dlg = StartElsewhere();
    CursorFarAway();
    sim.Advance(static_cast<uint32_t>(10000 - sim.ElapsedMs()));
    const int64_t skipped = sim.HeldTicksSkipped();
    sim.Advance(60000);
    EXPECT_EQ(sim.HeldTicksSkipped(), skipped + 600) << "not one tick in a minute";
    // The first thing that happens wakes it: the next tick sees the cursor.
    sim.MoveCursor({dlg.windowRect.left - 10, dlg.windowRect.top});
    sim.Advance(100);
    EXPECT_EQ(dlg.mouseDistance, 10);
}

// One script of user actions on two desktops, one ticking and one holding: every 10 ms the
// user sees the same window, the same balloon and the same traces.
struct TimelineRun {
    SimSession desk;
    std::vector<std::string> seen;
};
using TimelineScript = std::vector<std::pair<int64_t, std::function<void()>>>;

// Starts the program, lets `setUp` prepare the desktop and give the script, then plays it
// until `endMs`, noting what the user sees every 10 ms.
void PlayTimeline(TimelineRun& run, int64_t endMs,
                  const std::function<TimelineScript(SimSession&, CKestrioDlg&)>& setUp) {
    SimSession& desk = run.desk;
    CKestrioDlg& dlg = desk.Start();
    const TimelineScript script = setUp(desk, dlg);
    size_t next = 0;
    while (desk.ElapsedMs() < endMs) {
        while (next < script.size() && script[next].first == desk.ElapsedMs()) {
            script[next++].second();
        }
        const int64_t step = next < script.size()
                                 ? std::min<int64_t>(10, script[next].first - desk.ElapsedMs())
                                 : 10;
        desk.Advance(static_cast<uint32_t>(step));
        const sim::SimWindow& window = desk.Window(desk.MainWindow());
        const Rect& r = window.placement.normalPosition;
        run.seen.push_back(std::to_string(desk.ElapsedMs()) + " alpha " +
                           std::to_string(window.alpha.value_or(0)) + " mode " +
                           std::to_string(static_cast<int>(dlg.focusMode)) + " at " +
                           std::to_string(r.left) + "," + std::to_string(r.top) + " balloon " +
                           ToUtf8(desk.Balloon()) + " text " +
                           ToUtf8(desk.GetWindowText(desk.EditControl()).ToU16()) + " traces " +
                           std::to_string(desk.traces.size()));
    }
}

void ExpectSameTimeline(const TimelineRun (&runs)[2]) {
    ASSERT_EQ(runs[0].seen.size(), runs[1].seen.size());
    for (size_t i = 0; i < runs[0].seen.size(); ++i) {
        ASSERT_EQ(runs[0].seen[i], runs[1].seen[i]) << "at sample " << i;
    }
    EXPECT_EQ(runs[0].desk.traces, runs[1].desk.traces);
    EXPECT_EQ(runs[0].desk.HeldTicksSkipped(), 0);
}

TEST_F(TickHoldTest, SameTimelineAsPlainTicking) {
    TimelineRun runs[2];
    runs[1].desk.holdIdleTicks = true;
    for (TimelineRun& run : runs) {
        PlayTimeline(run, 32000, [](SimSession& desk, CKestrioDlg& dlg) {
            dlg.windowRect = {-700, 600, -300, 680};
            desk.SetWindowPlacement(desk.MainWindow(), dlg.windowPlacement);
            desk.MoveCursor({0, 0});
            const WindowHandle editor = desk.CreateForeignWindow("editor");
            const WindowHandle browser = desk.CreateForeignWindow("browser");
            return TimelineScript{
                {150, [&desk, editor] { desk.Activate(editor); }},
                {1234,
                 [&desk, &dlg] {
                     desk.MoveCursor({dlg.windowRect.left - 40, dlg.windowRect.top});
                 }},
                {2345, [&desk] { desk.KeyDown(Vk::Control); }},
                {2390, [&desk] { desk.KeyUp(Vk::Control); }},
                {4321, [&desk] { desk.CopyText(u"copied"); }},
                {7777, [&desk, browser] { desk.Activate(browser); }},
                {9050,
                 [&desk] {
                     desk.MoveCursor({0, 0});
                 }},
                {12345, [&desk] { desk.KeyDown(Vk::Shift); }},
                {12399, [&desk] { desk.KeyUp(Vk::Shift); }},
                {15001, [&desk] { desk.Activate(desk.MainWindow()); }},
                {15555, [&desk, editor] { desk.Activate(editor); }},
                {16666, [&desk] { desk.KeyDown(Vk::Control); }},
                {26666, [&desk] { desk.KeyUp(Vk::Control); }},
            };
        });
    }
    ExpectSameTimeline(runs);
    EXPECT_GT(runs[1].desk.HeldTicksSkipped(), 150);
}

// Long holds past the checks: a screen taken away and a window dragged off the screen are
// put right on the very tick plain ticking puts them right.
TEST_F(TickHoldTest, SameTimelineAcrossHoldsPastTheChecks) {
    TimelineRun runs[2];
    runs[1].desk.holdIdleTicks = true;
    for (TimelineRun& run : runs) {
        PlayTimeline(run, 95000, [](SimSession& desk, CKestrioDlg& dlg) {
            // On the left one of two monitors.
            desk.virtualScreen = {-1280, 0, 1024, 768};
            dlg.windowRect = {-1000, 600, -600, 680};
            desk.SetWindowPlacement(desk.MainWindow(), dlg.windowPlacement);
            desk.MoveCursor({0, 0});
            const WindowHandle editor = desk.CreateForeignWindow("editor");
            auto drag = [&desk](Point from, Point to) {
                desk.MoveCursor(from);
                desk.LeftButtonDown();
                desk.MoveCursor(to);
                desk.LeftButtonUp();
            };
            return TimelineScript{
                {150, [&desk, editor] { desk.Activate(editor); }},
                // The left monitor is unplugged between two checks.
                {43210,
                 [&desk] {
                     desk.virtualScreen = {0, 0, 1024, 768};
                 }},
                // The user clicks into the window and drags it half off the right edge.
                {61234, [&desk] { desk.Activate(desk.MainWindow()); }},
                {61500,
                 [&desk, &dlg, drag] {
                     const Point grip{dlg.windowRect.left + 10, dlg.windowRect.top + 10};
                     drag(grip, {grip.x + 900, grip.y - 300});
                 }},
                {62000,
                 [&desk, editor] {
                     desk.MoveCursor({0, 0});
                     desk.Activate(editor);
                 }},
                // A resolution change that leaves the window in place.
                {83456,
                 [&desk] {
                     desk.virtualScreen = {0, 0, 1280, 1024};
                 }},
            };
        });
    }
    ExpectSameTimeline(runs);
    // What the user saw at the first sample from `ms` on.
    auto seenAt = [&runs](int64_t ms) {
        for (const std::string& sample : runs[0].seen) {
            if (std::stoll(sample) >= ms) {
                return sample;
            }
        }
        return std::string();
    };
    // The window came back on the screen at 50 s and at 70 s.
    EXPECT_NE(seenAt(49990).find(" at -1000,600 "), std::string::npos) << seenAt(49990);
    EXPECT_NE(seenAt(50000).find(" at 0,600 "), std::string::npos) << seenAt(50000);
    EXPECT_NE(seenAt(69990).find(" at 900,300 "), std::string::npos) << seenAt(69990);
    EXPECT_NE(seenAt(70000).find(" at 624,300 "), std::string::npos) << seenAt(70000);
    EXPECT_GT(runs[1].desk.HeldTicksSkipped(), 800) << "of 950 ticks";
}

}  // namespace
}  // namespace kestrio
