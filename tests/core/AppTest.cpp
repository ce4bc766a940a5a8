// The program's life: start-up, the state it starts in, and shut-down.
#include <string>

#include "KestrioTest.h"

namespace kestrio {
namespace {

// Runs the program on the fixture's simulated desktop and checks what start-up builds and what
// shut-down leaves behind. Start() returns before any tick, so the clipboard is still unread and
// the chain not yet joined; tests that go on to work in the window begin with StartJoined()
// instead. From there sim plays the user and the system, while the dialog's fields, the window
// text and the tray icon show the outcome. What outlives a run is in sim.files, which can be
// handed to a second session.
class AppTest : public KestrioTest {};

TEST_F(AppTest, AFirstStartPlacesTheWindowInTheCornerWithTheDefaults) {
    sim.primaryScreen = {0, 0, 1920, 1080};
    sim.virtualScreen = {0, 0, 1920, 1080};
    CKestrioDlg& dlg = Start();

    // The window is 400 by 80, flush with the right and bottom edges: 1920 - 400 = 1520 and 1080 -
    // 80 = 1000.
    const Rect expected{1520, 1000, 1920, 1080};
    EXPECT_EQ(dlg.windowRect, expected);
    EXPECT_EQ(sim.Window(sim.MainWindow()).placement.normalPosition, expected);
    EXPECT_EQ(sim.Window(sim.MainWindow()).title, u"Kestrio");
    EXPECT_TRUE(sim.Window(sim.MainWindow()).exStyle & ExStyle::ToolWindow);
    EXPECT_FALSE(sim.Window(sim.MainWindow()).exStyle & ExStyle::AppWindow);

    EXPECT_EQ(dlg.settings.alphaActive, 200);
    EXPECT_EQ(dlg.settings.alphaDefault, 100);
    EXPECT_EQ(dlg.settings.alphaMouse, 30);
    EXPECT_EQ(dlg.settings.iconNotif, 1);
    // The outer parentheses keep the commas in the types and braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array<int32_t, 4>{dlg.settings.ctrl, dlg.settings.shift, dlg.settings.alt,
                                      dlg.settings.win}),
              (std::array<int32_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(dlg.settings.listHeight, 100);
    EXPECT_EQ(dlg.settings.listAlpha, 200);
    EXPECT_EQ(dlg.textNum, (std::array<int32_t, 4>{32, 32, 32, 32}));
    EXPECT_EQ(dlg.settings.hotKey, kDefaultHotKeys);

    std::vector<int> registered;
    for (const auto& hotKey : sim.HotKeysOf(sim.MainWindow())) {
        registered.push_back(hotKey.id);
    }
    // Each id is the hot key value itself, and the comparison includes the order, so a missing,
    // extra or reordered registration fails.
    EXPECT_EQ(registered, std::vector<int>(kDefaultHotKeys.begin(), kDefaultHotKeys.end()));
    EXPECT_TRUE(sim.messageBoxes.empty());

    ASSERT_TRUE(sim.TrayIconShown());
    const NotifyIconData& tray = sim.TrayIcon();
    EXPECT_EQ(tray.cbSize, 952u);
    EXPECT_EQ(tray.hWnd, sim.MainWindow());
    EXPECT_EQ(tray.uFlags, Nif::Message | Nif::Icon | Nif::Tip);
    EXPECT_EQ(tray.uCallbackMessage, 0x8003u);
    EXPECT_EQ(tray.hIcon, Res::Icon);
    EXPECT_EQ(tray.szTip, u"Kestrio-1.1.21");
    EXPECT_EQ(tray.uTimeout, 10000u);
    EXPECT_EQ(tray.dwInfoFlags, Niif::NoSound);
    EXPECT_EQ(sim.Balloon(), u"");
}

TEST_F(AppTest, RightAfterStartTheHistoryHoldsTheTipTextAlone) {
    CKestrioDlg& dlg = Start();
    // The tip text fills slot 0 without counting as a capture: one entry in use, but the serial is
    // still 0. The first text captured gets serial 1 and slot 1.
    EXPECT_EQ(dlg.histSerial, 0);
    EXPECT_EQ(dlg.histCount, 1);
    EXPECT_EQ(dlg.histNewest, 0);
    EXPECT_EQ(dlg.texts[0][0], u"Kestrio-1.1.21");
    EXPECT_EQ(dlg.histTimes[0], sim.epoch);
    EXPECT_EQ(WindowText(), u"Kestrio-1.1.21");
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(dlg.curIndex, (std::array<int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(dlg.displaySource, DisplaySource::Chosen);
    EXPECT_EQ(dlg.chainState, ChainState::JoinDue);
    // The list window exists from the start, hidden until the first browsing step.
    ASSERT_NE(sim.ListWindow(), kNoWindow);
    EXPECT_FALSE(sim.Window(sim.ListWindow()).visible);
}

TEST_F(AppTest, TheFocusLostBeforeTheFirstReadLeavesTheUsersClipboardToBeFiled) {
    // What the user copied before starting the program; then another window takes the
    // foreground (a tray host, a click elsewhere) before the first tick has read it.
    sim.CopyText(u"copied before the start");
    CKestrioDlg& dlg = Start();
    // Losing the focus normally writes the entry on display to the clipboard. Here that is still
    // the tip text, which would overwrite the user's copy before it was filed.
    sim.Activate(sim.CreateForeignWindow("tray host"));
    ASSERT_EQ(dlg.focusMode, FocusMode::None);
    EXPECT_EQ(sim.ClipboardText(), u"copied before the start");
    EXPECT_TRUE(sim.TracesContaining("SetTextToClipboard").empty());

    sim.Tick();
    EXPECT_EQ(dlg.histSerial, 1);
    EXPECT_EQ(dlg.texts[0][1], u"copied before the start");
    EXPECT_EQ(WindowText(), u"copied before the start");
    EXPECT_EQ(sim.ClipboardText(), u"copied before the start");
}

TEST_F(AppTest, TheDataFileResizesTheStoresBeforeTheTipTextIsStored) {
    // The file's group-0 line lands in slot 0 first; the tip text then replaces it.
    sim.files["Kestrio.dat"] =
        DataFile("8, 4, 2, 300", {"0:0:from the file", "1:3:red three", "2:1:green one"});
    CKestrioDlg& dlg = Start();
    // The first three sizes are taken as given; the fourth, 300, is cut to 256.
    EXPECT_EQ(dlg.textNum, (std::array<int32_t, 4>{8, 4, 2, 256}));
    EXPECT_EQ(dlg.texts[0].size(), 8u);
    EXPECT_EQ(dlg.histTimes.size(), 8u);
    EXPECT_EQ(dlg.texts[1].size(), 4u);
    EXPECT_EQ(dlg.texts[3].size(), 256u);
    EXPECT_EQ(dlg.texts[0][0], u"Kestrio-1.1.21");
    EXPECT_EQ(dlg.histCount, 1);
    EXPECT_EQ(dlg.texts[1][3], u"red three");
    EXPECT_EQ(dlg.texts[2][1], u"green one");
    EXPECT_EQ(WindowText(), u"Kestrio-1.1.21");
}

TEST_F(AppTest, ClosingStoresTheEditBeforeTheFileIsWritten) {
    CKestrioDlg& dlg = StartJoined();
    sim.Activate(sim.MainWindow());
    sim.Tick();
    // The low digits of the command give group and index: 0xD202 is group 2, entry 2.
    sim.menuAnswer = [](const Menu&, Point) { return sim::MenuAnswer{{}, 0xD202, false}; };
    ASSERT_TRUE(sim.RightClickMainWindow());
    ASSERT_EQ(dlg.curGroup, 2);
    sim.TypeText(u"C:\\new\\report.txt");
    ASSERT_EQ(dlg.texts[2][2], u"");  // only in the edit control so far

    sim.Exit();
    ASSERT_FALSE(sim.Running());
    // The file holds each backslash doubled. Left single, the \n and \r in this path could be read
    // back as line breaks.
    EXPECT_NE(sim.files.at("Kestrio.dat").find("2:2:C:\\\\new\\\\report.txt"), std::string::npos);

    // The second session shares nothing but the files, so the text can only have come back through
    // the data file.
    SimSession again;
    again.files = sim.files;
    CKestrioDlg& restarted = again.Start();
    EXPECT_EQ(restarted.texts[2][2], u"C:\\new\\report.txt");
}

TEST_F(AppTest, EscapeDoesNotCloseTheWindow) {
    StartJoined();
    sim.Activate(sim.MainWindow());
    sim.Tick();
    const std::u16string shown = WindowText();
    // A Windows dialog closes on Escape by default, so the program has to keep the key from doing
    // that.
    EXPECT_TRUE(sim.PressKey(Vk::Escape));
    sim.Tick();
    EXPECT_TRUE(sim.Running());
    EXPECT_TRUE(sim.TrayIconShown());
    EXPECT_EQ(WindowText(), shown);
}

TEST_F(AppTest, TheApplicationRunsStartUpAndShutDown) {
    // The checks in the loop count only if it is called; this flag makes a start-up that skips it
    // fail.
    bool ran = false;
    sim.mainLoop = [&](sim::SimDesktop& desk) {
        ran = true;
        EXPECT_TRUE(desk.Running());
        EXPECT_TRUE(desk.TrayIconShown());
        EXPECT_EQ(desk.GetWindowText(desk.EditControl()), u"Kestrio-1.1.21");
        // The first tick joins the chain, which puts the window at its head.
        desk.Tick();
        EXPECT_EQ(desk.ChainHead(), desk.MainWindow());
        sim.Exit();
    };
    CKestrioApp app(sim);
    // The main loop runs inside InitInstance(). By MFC convention, false then means the program is
    // finished and no further message loop should start.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(ran);
    EXPECT_FALSE(sim.Running());
    EXPECT_FALSE(sim.TrayIconShown());
    EXPECT_TRUE(sim.files.count("Kestrio.dat"));
    EXPECT_NE(sim.ChainHead(), sim.MainWindow());
}

}  // namespace
}  // namespace kestrio
