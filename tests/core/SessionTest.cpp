// A whole working session on one desktop, and a restart on the files it left behind.
#include <string>

#include "KestrioTest.h"

namespace kestrio {
namespace {

class SessionTest : public KestrioTest {
protected:
    static void Choose(sim::SimDesktop& desk, uint32_t command) {
        desk.menuAnswer = [command](const Menu&, Point) {
            return sim::MenuAnswer{{}, command, false};
        };
    }
    static std::vector<std::u16string> RedLabels(const Menu& popup) {
        std::vector<std::u16string> labels;
        for (const auto& item : popup.items) {
            if (item.kind == MenuItem::Kind::Popup && item.text == u"red") {
                for (const auto& entry : item.submenu.items) {
                    if (entry.kind == MenuItem::Kind::String) {
                        labels.push_back(entry.text);
                    }
                }
            }
        }
        return labels;
    }
};

TEST_F(SessionTest, CopyBrowsePickEditSetUpExitAndRestart) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();

    // Two copies in another program.
    sim.CopyText(u"first copy");
    sim.Tick();
    sim.CopyText(u"second copy");
    sim.Tick();
    EXPECT_EQ(WindowText(), u"second copy");
    EXPECT_EQ(ToUtf8(sim.Balloon()), "02 [14:05]");

    // Browse back with the chord held: the older entry goes onto the clipboard.
    sim.KeyDown(Vk::Control);
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::Active);
    ASSERT_TRUE(sim.PressHotKey(Mod::Control, Vk::Up));
    EXPECT_EQ(WindowText(), u"first copy");
    EXPECT_EQ(sim.ClipboardText(), u"first copy");
    EXPECT_EQ(ToUtf8(sim.Balloon()), "01 [14:05]");
    sim.KeyUp(Vk::Control);
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::None);
    EXPECT_EQ(sim.Balloon(), u"");
    EXPECT_EQ(dlg.histSerial, 2);  // the write-back came round and was not filed again

    // Pick red entry 2 from the tray menu and write a template into it.
    Choose(sim, 0xD102);
    sim.ClickTray(Msg::RButtonDown);
    EXPECT_EQ(dlg.curGroup, 1);
    EXPECT_EQ(dlg.curIndex[1], 2);
    sim.Activate(sim.MainWindow());
    sim.Tick();
    EXPECT_EQ(dlg.focusMode, FocusMode::Focus);
    sim.TypeText(u"Kind regards,\r\nKim");

    // Settings from the window's menu: the right click stores the template first.
    sim.dialogAnswer = [](sim::SimDesktop& desk, WindowHandle dialog) {
        desk.SetTrackbar(dialog, Res::AlphaDefault, 150);
        desk.ClickCheckBox(dialog, Res::ChordShift);
        desk.SetEditByUser(dialog, Res::TextNumFirst + 1, u"8");
        desk.PressButton(dialog, Id::Ok);
    };
    Choose(sim, Res::CmdSettings);
    ASSERT_TRUE(sim.RightClickEditControl());
    EXPECT_EQ(dlg.texts[1][2], u"Kind regards,\r\nKim");
    EXPECT_EQ(dlg.settings.alphaDefault, 150);
    EXPECT_EQ(dlg.settings.shift, 1);
    EXPECT_EQ(dlg.textNum, (std::array<int32_t, 4>{32, 8, 32, 32}));
    EXPECT_EQ(sim.HotKeysOf(sim.MainWindow()).size(), 6u);

    // Exit from the tray menu.
    const Rect rect = dlg.windowRect;
    Choose(sim, Res::CmdExit);
    sim.ClickTray(Msg::RButtonDown);
    ASSERT_FALSE(sim.Running());
    EXPECT_FALSE(sim.TrayIconShown());
    const std::string saved = sim.files.at("Kestrio.dat");
    for (const char* line :
         {"alphaDefault:150, alphaMouse:30 alphaActive:200", "ctrl:1, shift:1, alt:0, win:0",
          "textNum:32, 8, 32, 32", "1:2:Kind regards,\\r\\nKim"}) {
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    }

    // A restart on the same working directory reads it all back; the history starts afresh.
    SimSession again;
    again.files = sim.files;
    CKestrioDlg& restarted = again.Start();
    EXPECT_EQ(restarted.windowRect, rect);
    EXPECT_EQ(restarted.settings.alphaDefault, 150);
    EXPECT_EQ(restarted.settings.shift, 1);
    EXPECT_EQ(restarted.textNum, (std::array<int32_t, 4>{32, 8, 32, 32}));
    EXPECT_EQ(restarted.texts[1][2], u"Kind regards,\r\nKim");
    EXPECT_EQ(restarted.histSerial, 0);
    EXPECT_EQ(restarted.texts[0][0], u"Kestrio-1.1.21");
    again.Tick();
    Choose(again, 0);
    again.ClickTray(Msg::RButtonDown);
    ASSERT_TRUE(again.lastMenu.has_value());
    const auto red = RedLabels(*again.lastMenu);
    ASSERT_EQ(red.size(), 8u);
    EXPECT_EQ(red[5], u"02: Kind regards,|Kim");

    // Exiting again writes the same file.
    again.Exit();
    EXPECT_EQ(again.files.at("Kestrio.dat"), saved);
}

}  // namespace
}  // namespace kestrio
