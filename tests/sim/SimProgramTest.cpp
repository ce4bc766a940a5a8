// The simulated desktop's hold on the program itself: how it starts, how its modal run
// hands control to a test, how it ends, and where the mouse reaches it.
#include <gtest/gtest.h>

#include "core/SimSession.h"

namespace kestrio::sim {
namespace {

// Runs the real program on the simulated desktop and checks its start, its modal run and its exit,
// and whether mouse input reaches it. SimSession is started with Start and ended with Exit, or the
// application object is run on it and hands control to the mainLoop callback. State is read back
// through window handles, which can still be queried after the windows are destroyed.
TEST(SimProgramTest, StartsForegroundWithTheFocusInTheEditAndExitsCompletely) {
    SimSession sim;
    sim.Start();
    const WindowHandle main = sim.MainWindow();
    ASSERT_TRUE(sim.Running());
    EXPECT_TRUE(sim.Window(main).visible);
    EXPECT_EQ(sim.GetForegroundWindow(), main);
    EXPECT_EQ(sim.GetActiveWindow(), main);
    EXPECT_EQ(sim.GetFocus(), sim.EditControl());
    const WindowHandle list = sim.ListWindow();
    ASSERT_NE(list, kNoWindow);
    EXPECT_FALSE(sim.Window(list).visible);

    sim.Tick(2);
    sim.Exit();
    EXPECT_FALSE(sim.Running());
    EXPECT_TRUE(sim.Window(main).destroyed);
    EXPECT_TRUE(sim.Window(list).destroyed) << "owned windows go with their owner";
    EXPECT_FALSE(sim.TrayIconShown()) << "the shut-down ran on WM_DESTROY";
    EXPECT_TRUE(sim.HotKeysOf(main).empty());
    EXPECT_EQ(sim.GetForegroundWindow(), kNoWindow);
    const int64_t before = sim.ElapsedMs();
    sim.Tick();
    EXPECT_EQ(sim.ElapsedMs(), before) << "no timer is left to tick";
}

TEST(SimProgramTest, TheApplicationsModalRunHandsOverToTheMainLoop) {
    SimSession sim;
    bool ran = false;
    // Must be set before InitInstance, which calls it from within the program's modal run and
    // returns after it.
    sim.mainLoop = [&](SimDesktop& desk) {
        ran = true;
        ASSERT_TRUE(desk.Running());
        desk.Tick(3);
        EXPECT_EQ(sim.Dlg().chainState, ChainState::Joined);
        // Ends the program from inside its own loop, which lets the modal run return.
        sim.Exit();
        EXPECT_FALSE(desk.Running());
    };
    CKestrioApp app(sim);
    // False is the usual MFC answer of a dialog application: the dialog has already run, so no
    // message loop should follow.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(ran);
    EXPECT_FALSE(sim.Running());
    EXPECT_FALSE(sim.TrayIconShown());
}

TEST(SimProgramTest, MouseButtonsPassThroughAWindowTransparentToTheMouse) {
    SimSession sim;
    sim.Start();
    const WindowHandle main = sim.MainWindow();
    // Sets the style directly on the window record, without going through the program.
    sim.MutableWindow(main).exStyle |= ExStyle::Transparent;
    EXPECT_FALSE(sim.LeftButtonDown());
    EXPECT_FALSE(sim.RightClickMainWindow());
    EXPECT_FALSE(sim.RightClickEditControl());
    // No menu was tracked, so neither right click reached a handler.
    EXPECT_EQ(sim.menusTracked, 0);

    sim.MutableWindow(main).exStyle &= ~ExStyle::Transparent;
    sim.MoveCursor(Point{900, 700});
    ASSERT_TRUE(sim.LeftButtonDown());
    // The press is now received and captures the mouse for the main window; releasing the button
    // must give the capture up.
    EXPECT_EQ(sim.CaptureWindow(), main);
    sim.LeftButtonUp();
    EXPECT_EQ(sim.CaptureWindow(), std::nullopt);
}

}  // namespace
}  // namespace kestrio::sim
