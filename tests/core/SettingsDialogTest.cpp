// The settings dialog as the user works it, and what OK and Cancel leave behind.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "KestrioTest.h"

namespace kestrio {
namespace {

// Works the settings dialog through the simulated desktop and checks what OK, Cancel and the close
// box leave in the settings, the data file and the registered hot keys. RunSettings stores a
// callback that plays the user, then sends the menu command; the callback runs while the dialog is
// open, and the checks after RunSettings see the state once it has closed. The program's hot keys
// are released while the dialog is open and registered again on each way out tested here. The
// first test needs no desktop and reads only the dialog's template.
constexpr const char* kFileName = "Kestrio.dat";

class SettingsDialogTest : public KestrioTest {
protected:
    // Opens the settings from the menu command; `user` acts in the open dialog.
    void RunSettings(std::function<void(sim::SimDesktop&, WindowHandle)> user) {
        // The user's part is captured by value, as the callback stays in the simulator after
        // RunSettings has returned.
        sim.dialogAnswer = [this, user](sim::SimDesktop& desktop, WindowHandle dialog) {
            dialogSeen = dialog;
            // Counted before the user acts, because pressing a button ends the dialog and brings
            // the hot keys back.
            registeredWhileOpen = desktop.HotKeysOf(desktop.MainWindow()).size();
            user(desktop, dialog);
        };
        // The message returns only after the dialog has closed, so callers can check the results
        // on the next line. The callback has to press a button or close the dialog itself.
        sim.SendMessage(sim.MainWindow(), Msg::Command, Res::CmdSettings, 0);
    }
    static void PressOk(sim::SimDesktop& desktop, WindowHandle dialog) {
        desktop.PressButton(dialog, Id::Ok);
    }
    int Check(WindowHandle dialog, int id) { return sim.DialogControl(dialog, id).check; }
    std::vector<int> ChordChecks(WindowHandle dialog) {
        std::vector<int> checks;
        // The loop relies on the four chord boxes having consecutive ids in the order ctrl, shift,
        // alt, win. The expected vectors in the tests use the same order.
        for (int id = Res::ChordCtrl; id <= Res::ChordWin; ++id) {
            checks.push_back(Check(dialog, id));
        }
        return checks;
    }
    std::vector<int> RegisteredIds() {
        std::vector<int> ids;
        // A registration's id is the hot-key word itself, so this list shows which keys are
        // registered and in what order.
        for (const auto& r : sim.HotKeysOf(sim.MainWindow())) {
            ids.push_back(r.id);
        }
        return ids;
    }

    WindowHandle dialogSeen = kNoWindow;
    // The starting value is not 0, so a test expecting no hot keys cannot pass if the dialog never
    // opened.
    size_t registeredWhileOpen = 99;
};

TEST(SettingsTemplateTest, DialogHasItsFortyTwoControlsInTabOrder) {
    const DialogTemplate& t = kSettingsDialogTemplate;
    EXPECT_EQ(t.id, 133);
    EXPECT_EQ((std::array<int, 4>{t.x, t.y, t.cx, t.cy}), (std::array<int, 4>{0, 0, 245, 285}));
    EXPECT_EQ(t.style, Style::Popup | Style::Caption | Style::SysMenu | Style::DsModalFrame |
                           Style::DsSetFont | Style::DsFixedSys);
    EXPECT_EQ(t.exStyle, 0u);
    EXPECT_EQ(t.caption, u"Kestrio Settings");
    EXPECT_EQ(t.fontName, u"MS Shell Dlg");
    EXPECT_EQ(t.pointSize, 8);
    ASSERT_EQ(t.controls.size(), 42u);

    // The order of this list is the tab order. An id of -1 marks a control the user cannot act on,
    // such as a label, and may repeat.
    const std::vector<int> ids = {1,    2,    -1,   1001, -1,   1002, -1,   1003, 1004, 1005, 1006,
                                  -1,   1007, -1,   1008, -1,   -1,   -1,   -1,   -1,   1010, 1011,
                                  1012, 1013, -1,   -1,   1016, -1,   1009, -1,   1014, -1,   1015,
                                  -1,   -1,   1017, -1,   1018, -1,   1019, -1,   1020};
    std::vector<int> actual;
    for (const ControlTemplate& c : t.controls) {
        actual.push_back(c.id);
        EXPECT_EQ(c.style & (Style::Child | Style::Visible), Style::Child | Style::Visible);
        EXPECT_EQ(c.exStyle, 0u);
        // A positive id must go with a tab stop and -1 must go without one, so the keyboard
        // reaches exactly the controls that can be operated.
        const bool interactive = c.id > 0;
        EXPECT_EQ((c.style & Style::TabStop) != 0, interactive) << "control " << c.id;
        // The right and lower edges are checked against the dialog's own size, so that no control
        // is cut off.
        EXPECT_LE(c.x + c.cx, t.cx) << "control " << c.id;
        EXPECT_LE(c.y + c.cy, t.cy) << "control " << c.id;
    }
    EXPECT_EQ(actual, ids);

    auto find = [&](int id) {
        return *std::find_if(t.controls.begin(), t.controls.end(),
                             [id](const ControlTemplate& c) { return c.id == id; });
    };
    EXPECT_EQ(find(Id::Ok).text, u"OK");
    EXPECT_EQ(find(Id::Ok).style & Style::BsDefPushButton, Style::BsDefPushButton);
    EXPECT_EQ(find(Id::Cancel).text, u"キャンセル");
    EXPECT_EQ((std::array<int, 4>{find(Id::Cancel).x, find(Id::Cancel).y, find(Id::Cancel).cx,
                                  find(Id::Cancel).cy}),
              (std::array<int, 4>{188, 264, 50, 14}));
    for (int id : {1001, 1002, 1007, 1009}) {
        EXPECT_EQ(find(id).kind, ControlKind::Trackbar);
        EXPECT_EQ(find(id).style & (Style::TbsBoth | Style::TbsNoTicks),
                  Style::TbsBoth | Style::TbsNoTicks);
    }
    for (int id = 1003; id <= 1006; ++id) {
        EXPECT_EQ(find(id).kind, ControlKind::CheckBox);
    }
    EXPECT_EQ(find(1008).text, u"enable");
    for (int id = 1010; id <= 1015; ++id) {
        EXPECT_EQ(find(id).kind, ControlKind::HotKey);
    }
    for (int id = 1016; id <= 1020; ++id) {
        EXPECT_EQ(find(id).kind, ControlKind::Edit);
        EXPECT_EQ(find(id).style & Style::EsAutoHScroll, Style::EsAutoHScroll);
    }
    // The labels of the hot-key rows, in action order.
    std::vector<std::u16string> labels;
    for (const ControlTemplate& c : t.controls) {
        // The labels of the hot-key rows are picked out by their shared left edge at x = 12.
        // Moving that column changes what this test finds.
        if (c.id == -1 && c.x == 12) {
            labels.push_back(std::u16string(c.text));
        }
    }
    // Sorting makes the comparison independent of the order in the template; the expected list is
    // alphabetical.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels,
              (std::vector<std::u16string>{u"menu:", u"next grp:", u"next idx:", u"prior grp:",
                                           u"prior idx:", u"toggle focus:"}));
}

TEST_F(SettingsDialogTest, OpensShowingEverySettingWithNoHotKeyRegistered) {
    CKestrioDlg& dlg = StartJoined();
    // The four opacities differ from one another, so a slider filled from the wrong setting shows
    // up.
    dlg.settings.alphaActive = 201;
    dlg.settings.alphaDefault = 101;
    dlg.settings.alphaMouse = 31;
    dlg.settings.listAlpha = 202;
    dlg.settings.listHeight = -7;
    dlg.settings.shift = 1;
    dlg.settings.iconNotif = 0;
    dlg.textNum = {32, 32, 32, 32};
    // Registrations go by the hot-key word, so the old keys are released before a word changes.
    // Afterwards the old word would no longer be there to name its registration.
    dlg.UnregisterHotKeys();
    dlg.settings.hotKey[5] = 0x10B46;  // only the low 16 bits fit the control
    dlg.RegisterHotKeys();
    RunSettings([&](sim::SimDesktop& desktop, WindowHandle dialog) {
        auto control = [&](int id) { return desktop.DialogControl(dialog, id); };
        for (int id : {Res::AlphaActive, Res::AlphaDefault, Res::AlphaMouse, Res::ListAlpha}) {
            EXPECT_EQ(control(id).trackMin, 0);
            EXPECT_EQ(control(id).trackMax, 255);
        }
        EXPECT_EQ(control(Res::AlphaActive).trackPos, 201);
        EXPECT_EQ(control(Res::AlphaDefault).trackPos, 101);
        EXPECT_EQ(control(Res::AlphaMouse).trackPos, 31);
        EXPECT_EQ(control(Res::ListAlpha).trackPos, 202);
        // Ctrl is ticked by default and shift was set above.
        EXPECT_EQ(ChordChecks(dialog), (std::vector<int>{1, 1, 0, 0}));
        EXPECT_EQ(control(Res::IconNotif).check, 0);
        // The low byte is the key and the high byte holds the modifier flags. The last word was
        // 0x10B46 in the settings and arrives as 0x0B46.
        const std::vector<uint32_t> words = {0xA26, 0xA28, 0xA25, 0xA27, 0xB4D, 0x0B46};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(control(Res::HotKeyFirst + i).hotKeyWord, words[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(control(Res::ListHeight).text, u"-7");
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(control(Res::TextNumFirst + i).text, u"32");
        }
        desktop.PressButton(dialog, Id::Cancel);
    });
    ASSERT_NE(dialogSeen, kNoWindow);
    EXPECT_EQ(sim.Window(dialogSeen).parent, sim.MainWindow());
    EXPECT_EQ(sim.Window(dialogSeen).templateId, Res::SettingsDialog);
    EXPECT_EQ(registeredWhileOpen, 0u);
    EXPECT_EQ(sim.TracesContaining("Settings Open\n").size(), 1u);
    // The trace shows the stored value, 10b46, and not the 16 bits that the control holds.
    EXPECT_EQ(sim.TracesContaining("HotKey before: a26 a28 a25 a27 b4d 10b46\n").size(), 1u);
}

TEST_F(SettingsDialogTest, CancelChangesNothingAndRegistersTheSameKeysAgain) {
    CKestrioDlg& dlg = StartJoined();
    const std::vector<int> before = RegisteredIds();
    RunSettings([](sim::SimDesktop& desktop, WindowHandle dialog) {
        // Sliders, check boxes, hot keys and edit fields are all touched, so a value written
        // through before OK would be noticed below.
        desktop.SetTrackbar(dialog, Res::AlphaActive, 0);
        desktop.ClickCheckBox(dialog, Res::ChordShift);
        desktop.ClickCheckBox(dialog, Res::IconNotif);
        desktop.SetHotKeyControl(dialog, Res::HotKeyFirst, 0);
        desktop.SetEditByUser(dialog, Res::ListHeight, u"5");
        desktop.SetEditByUser(dialog, Res::TextNumFirst, u"8");
        desktop.PressButton(dialog, Id::Cancel);
    });
    EXPECT_EQ(dlg.settings.alphaActive, 200);
    EXPECT_EQ(dlg.settings.shift, 0);
    EXPECT_EQ(dlg.settings.iconNotif, 1);
    EXPECT_EQ(dlg.settings.hotKey, kDefaultHotKeys);
    EXPECT_EQ(dlg.settings.listHeight, 100);
    EXPECT_EQ(dlg.textNum, (std::array<int32_t, 4>{32, 32, 32, 32}));
    // Comparing the whole list also checks the order of registration, not just the number of keys.
    EXPECT_EQ(RegisteredIds(), before);
    // Cancel does not save, so the data file is not even created.
    EXPECT_FALSE(sim.files.contains(kFileName));
    EXPECT_EQ(sim.TracesContaining("Setting Cancel\n").size(), 1u);
    EXPECT_TRUE(sim.TracesContaining("Setting OK").empty());
    EXPECT_TRUE(sim.messageBoxes.empty());
}

TEST_F(SettingsDialogTest, TheCloseBoxActsLikeCancel) {
    CKestrioDlg& dlg = StartJoined();
    RunSettings([](sim::SimDesktop& desktop, WindowHandle dialog) {
        desktop.ClickCheckBox(dialog, Res::IconNotif);
        // The close message takes a different way in than the Cancel button, but must give the
        // same trace, discard the click and restore all six keys.
        desktop.SendMessage(dialog, Msg::Close, 0, 0);
    });
    EXPECT_EQ(dlg.settings.iconNotif, 1);
    EXPECT_EQ(sim.TracesContaining("Setting Cancel\n").size(), 1u);
    EXPECT_EQ(RegisteredIds().size(), 6u);
}

TEST_F(SettingsDialogTest, OkWithoutChangesRewritesTheFileAndRegistersAgain) {
    StartJoined();
    RunSettings(PressOk);
    // The comparison covers the whole file, so reading each control and writing it back must not
    // alter a default value.
    EXPECT_EQ(sim.files[kFileName], DefaultDataFile());
    // The ids follow the six actions in their order in the settings, not their numeric order.
    EXPECT_EQ(RegisteredIds(), (std::vector<int>{0xA26, 0xA28, 0xA25, 0xA27, 0xB4D, 0xB46}));
    EXPECT_EQ(sim.TracesContaining("Setting OK\n").size(), 1u);
    EXPECT_EQ(sim.TracesContaining("HotKey after: a26 a28 a25 a27 b4d b46\n").size(), 1u);
}

TEST_F(SettingsDialogTest, OkTakesEveryControlBackAndSavesIt) {
    CKestrioDlg& dlg = StartJoined();
    // Index 20 lies outside the capacity of 12 set below, while index 2 lies inside it. Only the
    // second may remain in the slots and in the file.
    dlg.texts[1][20] = u"beyond the new capacity";
    dlg.texts[1][2] = u"kept";
    RunSettings([](sim::SimDesktop& desktop, WindowHandle dialog) {
        desktop.SetTrackbar(dialog, Res::AlphaActive, 255);
        desktop.SetTrackbar(dialog, Res::AlphaDefault, 0);
        desktop.SetTrackbar(dialog, Res::AlphaMouse, 300);  // the slider stops at its end
        desktop.SetTrackbar(dialog, Res::ListAlpha, 12);
        // Alt is ticked before Ctrl is cleared, and the order matters. Clearing Ctrl while it is
        // the only ticked box would make the chord guard tick Shift, and the chord would end as
        // Shift and Alt.
        desktop.ClickCheckBox(dialog, Res::ChordAlt);
        desktop.ClickCheckBox(dialog, Res::ChordCtrl);
        desktop.ClickCheckBox(dialog, Res::IconNotif);
        // 0x74 is the key F5 and 0x04 in the high byte is Alt.
        desktop.SetHotKeyControl(dialog, Res::HotKeyFirst + 0, 0x0474);  // Alt+F5
        desktop.SetHotKeyControl(dialog, Res::HotKeyFirst + 1, 0);       // cleared
        desktop.SetHotKeyControl(dialog, Res::HotKeyFirst + 5, 0x0075);  // F6 alone
        // The number is read past leading space and up to the first character that does not belong
        // to it, so " -20px" gives -20. A list height may be negative.
        desktop.SetEditByUser(dialog, Res::ListHeight, u" -20px");
        // The four fields try an empty text, trailing letters, a negative number and one too large
        // for 32 bits.
        desktop.SetEditByUser(dialog, Res::TextNumFirst + 0, u"");
        desktop.SetEditByUser(dialog, Res::TextNumFirst + 1, u"12abc");
        desktop.SetEditByUser(dialog, Res::TextNumFirst + 2, u"-5");
        desktop.SetEditByUser(dialog, Res::TextNumFirst + 3, u"99999999999");
        desktop.PressButton(dialog, Id::Ok);
    });
    EXPECT_EQ(dlg.settings.alphaActive, 255);
    EXPECT_EQ(dlg.settings.alphaDefault, 0);
    EXPECT_EQ(dlg.settings.alphaMouse, 255);
    EXPECT_EQ(dlg.settings.listAlpha, 12);
    EXPECT_EQ((std::array<int32_t, 4>{dlg.settings.ctrl, dlg.settings.shift, dlg.settings.alt,
                                      dlg.settings.win}),
              (std::array<int32_t, 4>{0, 0, 1, 0}));
    EXPECT_EQ(dlg.settings.iconNotif, 0);
    EXPECT_EQ(dlg.settings.hotKey, (std::array<int32_t, 6>{0x474, 0, 0xA25, 0xA27, 0xB4D, 0x75}));
    EXPECT_EQ(dlg.settings.listHeight, -20);
    // Capacities are held between 1 and 256: the empty text and -5 become 1, "12abc" gives 12, and
    // 99999999999 becomes 256.
    EXPECT_EQ(dlg.textNum, (std::array<int32_t, 4>{1, 12, 1, 256}));
    EXPECT_EQ(dlg.texts[1].size(), 12u);

    // The new capacity is applied before saving, so the file has a record for index 2 and none for
    // index 20. Hot keys are written in hexadecimal without a prefix, and a cleared one stays in
    // its place as 0.
    EXPECT_EQ(sim.files[kFileName],
              "left:624, top:688, right:1024, bottom:768\n"
              "iconNotif:0\n"
              "alphaDefault:0, alphaMouse:255 alphaActive:255\n"
              "ctrl:0, shift:0, alt:1, win:0\n"
              "hotKey:474, 0, A25, A27, B4D, 75\n"
              "List:12, -20\n"
              "textNum:1, 12, 1, 256\n"
              "1:2:kept\n");
    // F6 alone takes the new chord's modifier, Alt.
    std::vector<sim::SimDesktop::HotKeyRegistration> keys = sim.HotKeysOf(sim.MainWindow());
    // Six actions less the cleared one: a word of 0 is not registered.
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0].id, 0x474);
    EXPECT_EQ(keys[0].modifiers, Mod::Alt);
    EXPECT_EQ(keys[4].id, 0x75);
    // The word 0x75 has no modifier bits of its own, so the chord supplies them. Alt is the only
    // chord box left ticked, which also shows that registration uses the new settings and not the
    // old ones.
    EXPECT_EQ(keys[4].modifiers, Mod::Alt);
    EXPECT_EQ(keys[4].vk, 0x75u);
    EXPECT_EQ(sim.TracesContaining("HotKey after: 474 0 a25 a27 b4d 75\n").size(), 1u);
}

// Clearing the one ticked chord box ticks the next one in the cycle ctrl, shift, alt, win.
TEST_F(SettingsDialogTest, TheChordGuardKeepsOneBoxTicked) {
    CKestrioDlg& dlg = StartJoined();
    for (int only = 0; only < 4; ++only) {
        SCOPED_TRACE(only);
        // Exactly one chord value is set in each round. All four are assigned, because the OK of
        // the round before left the next one set.
        dlg.settings.ctrl = only == 0;
        dlg.settings.shift = only == 1;
        dlg.settings.alt = only == 2;
        dlg.settings.win = only == 3;
        RunSettings([&](sim::SimDesktop& desktop, WindowHandle dialog) {
            desktop.ClickCheckBox(dialog, Res::ChordCtrl + only);
            std::vector<int> expected(4, 0);
            // The remainder closes the cycle: clearing win, number 3, ticks ctrl, number 0.
            expected[static_cast<size_t>((only + 1) % 4)] = 1;
            EXPECT_EQ(ChordChecks(dialog), expected);
            desktop.PressButton(dialog, Id::Ok);
        });
        const std::array<int32_t, 4> chord = {dlg.settings.ctrl, dlg.settings.shift,
                                              dlg.settings.alt, dlg.settings.win};
        EXPECT_EQ(chord[static_cast<size_t>((only + 1) % 4)], 1);
        // The sum shows that the guard moves the tick and does not add a second one. Together with
        // the line above it pins down all four values.
        EXPECT_EQ(chord[0] + chord[1] + chord[2] + chord[3], 1);
    }
}

TEST_F(SettingsDialogTest, TheChordGuardLeavesOtherTickedBoxesAndTheBalloonBoxAlone) {
    CKestrioDlg& dlg = StartJoined();
    dlg.settings.ctrl = 1;
    dlg.settings.win = 1;
    RunSettings([&](sim::SimDesktop& desktop, WindowHandle dialog) {
        // Ctrl is still ticked when win is cleared, so the guard has nothing to do.
        desktop.ClickCheckBox(dialog, Res::ChordWin);
        EXPECT_EQ(ChordChecks(dialog), (std::vector<int>{1, 0, 0, 0}));
        // Shift is ticked and cleared again while ctrl stays ticked. The guard must not step in at
        // the second click either.
        desktop.ClickCheckBox(dialog, Res::ChordShift);
        desktop.ClickCheckBox(dialog, Res::ChordShift);
        EXPECT_EQ(ChordChecks(dialog), (std::vector<int>{1, 0, 0, 0}));
        // The balloon box is a check box too but not part of the chord. Clearing it must neither
        // be undone nor tick a chord box.
        desktop.ClickCheckBox(dialog, Res::IconNotif);
        EXPECT_EQ(Check(dialog, Res::IconNotif), 0);
        EXPECT_EQ(ChordChecks(dialog), (std::vector<int>{1, 0, 0, 0}));
        desktop.PressButton(dialog, Id::Cancel);
    });
}

TEST_F(SettingsDialogTest, AllChordValuesZeroOpenUntickedAndStayZeroOnOk) {
    CKestrioDlg& dlg = StartJoined();
    // Ctrl is the only chord value set by default, so this leaves all four at zero.
    dlg.settings.ctrl = 0;
    RunSettings([&](sim::SimDesktop& desktop, WindowHandle dialog) {
        // The guard answers clicks on the boxes only. Neither opening the dialog nor OK ticks a
        // box when the stored values are all zero.
        EXPECT_EQ(ChordChecks(dialog), (std::vector<int>{0, 0, 0, 0}));
        desktop.PressButton(dialog, Id::Ok);
    });
    EXPECT_EQ((std::array<int32_t, 4>{dlg.settings.ctrl, dlg.settings.shift, dlg.settings.alt,
                                      dlg.settings.win}),
              (std::array<int32_t, 4>{0, 0, 0, 0}));
}

// The balloon switch is written into the program by the OK handler itself, before the
// dialog closes, and so survives a save that fails.
TEST_F(SettingsDialogTest, TheBalloonSwitchIsWrittenThroughEvenWhenTheSaveFails) {
    CKestrioDlg& dlg = StartJoined();
    // Set after the start, so that it is the save on OK that meets the failure.
    sim.failFileOpen = true;
    // Neither 0 nor 1, so the check below fails if the callback never gets as far as reading the
    // setting.
    int32_t whileClosing = -1;
    RunSettings([&](sim::SimDesktop& desktop, WindowHandle dialog) {
        desktop.ClickCheckBox(dialog, Res::IconNotif);
        EXPECT_EQ(dlg.settings.iconNotif, 1);  // not before OK
        desktop.PressButton(dialog, Id::Ok);
        // Read inside the callback, straight after the button press and before RunSettings
        // returns, to catch the value that the OK handler itself has written.
        whileClosing = dlg.settings.iconNotif;
    });
    EXPECT_EQ(whileClosing, 0);
    EXPECT_EQ(dlg.settings.iconNotif, 0);
    // The failed save is reported once, and no file is left behind.
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text, u"Can not open file <Kestrio.dat>");
    EXPECT_FALSE(sim.files.contains(kFileName));
    // The hot keys come back even though the save failed; otherwise the program could no longer be
    // reached by keyboard.
    EXPECT_EQ(RegisteredIds().size(), 6u);
}

}  // namespace
}  // namespace kestrio
