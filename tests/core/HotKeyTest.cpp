// The six system-wide hot keys: how codes become keystrokes, what a refusal shows, and
// what each keystroke does.
#include <algorithm>
#include <string>
#include <vector>

#include "KestrioTest.h"
#include "settings/HotKeyRules.h"

namespace kestrio {
namespace {

constexpr uint32_t kCtrl = Mod::Control;
constexpr uint32_t kCtrlShift = Mod::Control | Mod::Shift;
constexpr uint32_t kVkF5 = 0x74;

std::string HotKeyFile(const std::string& codes) {
    return DefaultDataFile("32, 32, 32, 32", codes);
}

class HotKeyTest : public KestrioTest {
protected:
    struct Keystroke {
        int id;
        uint32_t modifiers;
        uint32_t vk;
        friend bool operator==(const Keystroke&, const Keystroke&) = default;
    };
    std::vector<Keystroke> Registered() {
        std::vector<Keystroke> keys;
        for (const auto& r : sim.HotKeysOf(sim.MainWindow())) {
            keys.push_back({r.id, r.modifiers, r.vk});
        }
        return keys;
    }
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& box : sim.messageBoxes) {
            EXPECT_EQ(box.caption, u"Kestrio");
            EXPECT_EQ(box.owner, sim.MainWindow());
            texts.push_back(ToUtf8(box.text));
        }
        return texts;
    }
    // The settings dialog closed with Cancel: every hot key is unregistered and registered
    // again.
    void OpenAndCancelSettings() {
        sim.dialogAnswer = [](sim::SimDesktop& desktop, WindowHandle dialog) {
            desktop.PressButton(dialog, Id::Cancel);
        };
        sim.SendMessage(sim.MainWindow(), Msg::Command, Res::CmdSettings, 0);
    }
};

TEST(HotKeyRulesTest, FlagsBecomeModifiersAndNoFlagTakesTheChord) {
    const uint32_t chord = ChordModifiers(1, 1, 0, 1);
    EXPECT_EQ(chord, Mod::Control | Mod::Shift | Mod::Win);
    EXPECT_EQ(ChordModifiers(0, 0, 1, 0), Mod::Alt);
    EXPECT_EQ(ChordModifiers(0, 0, 0, 0), 0u);
    struct Case {
        uint32_t flags;
        uint32_t modifiers;
    };
    const Case cases[] = {
        {0x0A, Mod::Control},
        {0x02, Mod::Control},
        {0x01, Mod::Shift},
        {0x04, Mod::Alt},
        {0x0F, Mod::Control | Mod::Shift | Mod::Alt},
        {0x0B, Mod::Control | Mod::Shift},
        {0x00, chord},
        {0x08, chord},  // the extended-key flag alone is no modifier
        {0xF0, chord},  // nor are higher bits
        {0xF1, Mod::Shift},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotKeyModifiersFor(c.flags, chord), c.modifiers) << "flags " << c.flags;
    }
}

TEST_F(HotKeyTest, TheDefaultsAreRegisteredForTheMainWindowInIndexOrder) {
    CKestrioDlg& dlg = Start();
    EXPECT_EQ(Registered(), (std::vector<Keystroke>{{0xA26, kCtrl, Vk::Up},
                                                    {0xA28, kCtrl, Vk::Down},
                                                    {0xA25, kCtrl, Vk::Left},
                                                    {0xA27, kCtrl, Vk::Right},
                                                    {0xB4D, kCtrlShift, 'M'},
                                                    {0xB46, kCtrlShift, 'F'}}));
    EXPECT_TRUE(sim.messageBoxes.empty());
    EXPECT_EQ(dlg.HotKeyModifiers(0x0A), kCtrl);
}

// The extended-key flag plays no part: 0x0A26 and 0x0226 are the same keystroke, so the
// second registration is refused and the keystroke runs the lower index.
TEST_F(HotKeyTest, TheExtendedFlagMakesNoOtherKeystroke) {
    sim.files["Kestrio.dat"] = HotKeyFile("A26, 226, A25, A27, B4D, B46");
    CKestrioDlg& dlg = StartJoined();
    EXPECT_EQ(Messages(), std::vector<std::string>{"FAIL: RegisterHotKey(): history next"});
    EXPECT_EQ(dlg.settings.hotKey[1], 0x226);  // a refused code stays in the settings
    WorkElsewhere();
    Copy(u"one");
    Copy(u"two");
    ASSERT_TRUE(sim.PressHotKey(kCtrl, Vk::Up));
    EXPECT_EQ(WindowText(), u"one");
    EXPECT_EQ(sim.TracesContaining("HistoryForward()").size(), 0u);
}

TEST_F(HotKeyTest, AKeyWithoutModifiersTakesTheChordsModifiers) {
    sim.files["Kestrio.dat"] = HotKeyFile("74, A28, A25, A27, B4D, B46");
    CKestrioDlg& dlg = StartJoined();
    EXPECT_EQ(Registered()[0], (Keystroke{0x74, kCtrl, kVkF5}));

    // The chord becomes Ctrl and Shift in the settings dialog.
    sim.dialogAnswer = [](sim::SimDesktop& desktop, WindowHandle dialog) {
        desktop.ClickCheckBox(dialog, Res::ChordShift);
        desktop.PressButton(dialog, Id::Ok);
    };
    sim.SendMessage(sim.MainWindow(), Msg::Command, Res::CmdSettings, 0);
    EXPECT_EQ(dlg.settings.shift, 1);
    ASSERT_EQ(Registered().size(), 6u);
    EXPECT_EQ(Registered()[0], (Keystroke{0x74, kCtrlShift, kVkF5}));
    EXPECT_FALSE(sim.PressHotKey(kCtrl, kVkF5));
    EXPECT_TRUE(sim.PressHotKey(kCtrlShift, kVkF5));
    EXPECT_EQ(sim.TracesContaining("HotKey w0x74, ll0x06, lh0x74\n").size(), 1u);
}

TEST_F(HotKeyTest, TakenKeystrokesAreReportedInIndexOrderAndTheRestRegistered) {
    sim.TakeHotKey(kCtrlShift, 'F');
    sim.TakeHotKey(kCtrl, Vk::Left);
    sim.TakeHotKey(kCtrl, Vk::Up);
    Start();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"FAIL: RegisterHotKey(): history prior",
                                                    "FAIL: RegisterHotKey(): template prior",
                                                    "FAIL: RegisterHotKey(): get focus"}));
    EXPECT_EQ(Registered(),
              (std::vector<Keystroke>{
                  {0xA28, kCtrl, Vk::Down}, {0xA27, kCtrl, Vk::Right}, {0xB4D, kCtrlShift, 'M'}}));
}

// A second instance finds every keystroke taken; while the user reads its messages the
// ticks go on and read the clipboard. The start-up that follows must not put the tip text
// back in the window as if chosen: leaving the window would copy it over the user's text.
TEST_F(HotKeyTest, ClipboardReadWhileARefusalIsShownKeepsTheUsersClipboard) {
    sim.TakeHotKey(kCtrl, Vk::Up);
    sim.CopyText(u"the user's text");
    sim.inMessageBox = [](sim::SimDesktop& desktop) { desktop.Tick(3); };
    CKestrioDlg& dlg = Start();
    sim.inMessageBox = nullptr;
    ASSERT_EQ(Messages(), (std::vector<std::string>{"FAIL: RegisterHotKey(): history prior"}));
    EXPECT_EQ(WindowText(), u"the user's text");
    EXPECT_EQ(dlg.texts[0][0], u"Kestrio-1.1.21") << "the first entry is still the tip text";
    WorkElsewhere();
    sim.Tick(3);
    EXPECT_EQ(sim.ClipboardText(), u"the user's text");
}

TEST_F(HotKeyTest, EveryRegisterAndUnregisterMessage) {
    sim.TakeHotKey(kCtrl, Vk::Up);
    sim.TakeHotKey(kCtrl, Vk::Down);
    sim.TakeHotKey(kCtrl, Vk::Left);
    sim.TakeHotKey(kCtrl, Vk::Right);
    sim.TakeHotKey(kCtrlShift, 'M');
    sim.TakeHotKey(kCtrlShift, 'F');
    Start();
    sim.messageBoxes.clear();
    // The refused codes stay in the settings, so unregistering them fails as well.
    OpenAndCancelSettings();
    const std::vector<std::string> names = {"history prior", "history next", "template prior",
                                            "template next", "menu",         "get focus"};
    std::vector<std::string> expected;
    for (const auto& name : names) {
        expected.push_back("FAIL: UnregisterHotKey(): " + name);
    }
    for (const auto& name : names) {
        expected.push_back("FAIL: RegisterHotKey(): " + name);
    }
    EXPECT_EQ(Messages(), expected);
}

TEST_F(HotKeyTest, CodeZeroIsNeitherRegisteredNorUnregisteredNorMatched) {
    sim.files["Kestrio.dat"] = HotKeyFile("0, A28, 0, A27, B4D, 0");
    CKestrioDlg& dlg = StartJoined();
    EXPECT_EQ(Registered().size(), 3u);
    OpenAndCancelSettings();
    EXPECT_TRUE(sim.messageBoxes.empty());
    EXPECT_EQ(Registered().size(), 3u);

    const int32_t groupBefore = dlg.curGroup;
    sim.SendMessage(sim.MainWindow(), Msg::HotKey, 0, 0);
    EXPECT_EQ(sim.TracesContaining("HotKey w0x00, ll0x00, lh0x00\n").size(), 1u);
    EXPECT_EQ(dlg.curGroup, groupBefore);
    EXPECT_EQ(sim.TracesContaining("HistoryBackward()").size(), 0u);
    EXPECT_EQ(sim.TracesContaining("TemplateBackward()").size(), 0u);
}

// A desktop's own shortcut service (KDE's, `kestrio --hotkey`) asks which code stands for
// an action: the settings' code, 0 for an action without one or no action at all, and the
// question changes nothing.
TEST_F(HotKeyTest, ADesktopAsksTheCodeOfEachAction) {
    sim.files["Kestrio.dat"] = HotKeyFile("0, A28, 0, A27, B4D, 0");
    CKestrioDlg& dlg = StartJoined();
    const size_t traces = sim.traces.size();
    const int group = dlg.curGroup;
    std::vector<intptr_t> codes;
    for (uintptr_t action = 0; action <= 6; ++action) {
        codes.push_back(sim.SendMessage(sim.MainWindow(), Msg::GetHotKeyOfAction, action, 0));
    }
    EXPECT_EQ(codes, (std::vector<intptr_t>{0, 0xA28, 0, 0xA27, 0xB4D, 0, 0}));
    EXPECT_EQ(sim.traces.size(), traces);
    EXPECT_EQ(dlg.curGroup, group);
    EXPECT_EQ(sim.menusTracked, 0);
}

TEST_F(HotKeyTest, EachKeystrokeRunsItsActionAndIsTraced) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    Copy(u"one");
    Copy(u"two");
    ASSERT_EQ(WindowText(), u"two");

    EXPECT_EQ(sim.SendMessage(sim.MainWindow(), Msg::HotKey, 0xA26, MakeLong(kCtrl, Vk::Up)), 1);
    EXPECT_EQ(sim.TracesContaining("HotKey w0xA26, ll0x02, lh0x26\n").size(), 1u);
    EXPECT_EQ(WindowText(), u"one");
    ASSERT_TRUE(sim.PressHotKey(kCtrl, Vk::Down));
    EXPECT_EQ(WindowText(), u"two");
    ASSERT_TRUE(sim.PressHotKey(kCtrl, Vk::Right));
    EXPECT_EQ(dlg.curGroup, 1);
    ASSERT_TRUE(sim.PressHotKey(kCtrl, Vk::Left));
    EXPECT_EQ(dlg.curGroup, 0);
    // An identifier that is no code of ours does nothing.
    EXPECT_EQ(sim.SendMessage(sim.MainWindow(), Msg::HotKey, 0x1234, 0), 1);
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(WindowText(), u"two");
}

TEST_F(HotKeyTest, TheMenuKeyOpensTheMenuAtTheWindowsCornerWithTheWindowInFront) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    sim.MoveCursor({5, 5});
    WindowHandle foregroundInMenu = kNoWindow;
    sim.menuAnswer = [&](const Menu&, Point) {
        foregroundInMenu = sim.GetForegroundWindow();
        return sim::MenuAnswer{};
    };
    ASSERT_TRUE(sim.PressHotKey(kCtrlShift, 'M'));
    EXPECT_EQ(sim.menusTracked, 1);
    EXPECT_EQ(sim.lastMenuPoint, (Point{dlg.windowRect.left, dlg.windowRect.top}));
    EXPECT_EQ(sim.lastMenuPoint, (Point{624, 688}));
    EXPECT_EQ(foregroundInMenu, sim.MainWindow());
}

TEST_F(HotKeyTest, TheFocusKeyTogglesBetweenTheWindowAndTheLastOtherWindow) {
    CKestrioDlg& dlg = StartJoined();
    ASSERT_EQ(dlg.focusMode, FocusMode::Focus);
    ASSERT_EQ(dlg.otherFocus, kNoWindow);
    // In focus mode with no other window seen yet, nothing happens.
    sim.calls.clear();
    ASSERT_TRUE(sim.PressHotKey(kCtrlShift, 'F'));
    EXPECT_EQ(std::count(sim.calls.begin(), sim.calls.end(), "SetForegroundWindow"), 0);

    const WindowHandle editor = WorkElsewhere();
    ASSERT_NE(dlg.focusMode, FocusMode::Focus);
    ASSERT_TRUE(sim.PressHotKey(kCtrlShift, 'F'));
    EXPECT_EQ(sim.GetForegroundWindow(), sim.MainWindow());
    sim.Tick();
    ASSERT_EQ(dlg.focusMode, FocusMode::Focus);
    ASSERT_TRUE(sim.PressHotKey(kCtrlShift, 'F'));
    EXPECT_EQ(sim.GetForegroundWindow(), editor);
}

}  // namespace
}  // namespace kestrio
