// The popup menu: what it lists, what choosing from it does, and how it hands the
// foreground back when dismissed with Escape.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "KestrioTest.h"

namespace kestrio {
namespace {

// Checks the popup menu by playing the user against a simulated desktop. A test stores a callback
// in sim.menuAnswer, which runs while the menu is open and returns the items passed over, the
// chosen command and whether Escape closed it; a tray or window click then opens the menu. The
// menu shown stays in sim.lastMenu, and the helpers reduce it to text and command pairs for
// comparison. An entry's command is 0xD000 plus 0x100 times the group plus the slot, so 0xD102 is
// group 1, slot 2. The answer must be in place before the click, because the menu opens and closes
// within it.
struct Item {
    std::u16string text;
    uint32_t command;
    friend bool operator==(const Item&, const Item&) = default;
    friend void PrintTo(const Item& item, std::ostream* os) {
        *os << "{\"" << ToUtf8(item.text) << "\", 0x" << std::hex << item.command << "}";
    }
};

// OpenFromTray and the item helpers work on the menu that the simulator recorded, so a test can
// look at it after it has closed.
class MenuTest : public KestrioTest {
protected:
    // Opens the menu from the tray and answers it with `answer`; returns what it showed.
    const Menu& OpenFromTray(sim::MenuAnswer answer = {}) {
        // The answer is captured by value because the callback stays in the simulator after this
        // call has returned.
        sim.menuAnswer = [answer](const Menu&, Point) { return answer; };
        sim.ClickTray(Msg::RButtonDown);
        // The reference points into the simulator's record of the last menu, so a test that opens
        // another menu takes the result anew.
        return *sim.lastMenu;
    }
    // The history entries: the string items above the first separator.
    static std::vector<Item> HistoryItems(const Menu& popup) {
        std::vector<Item> items;
        for (const auto& item : popup.items) {
            // The first item that is not a string ends the history. Without this stop Settings and
            // Exit, which are strings too, would be counted as history entries.
            if (item.kind != MenuItem::Kind::String) {
                break;
            }
            items.push_back({item.text, item.command});
        }
        return items;
    }
    static const Menu& Group(const Menu& popup, const std::u16string& title) {
        for (const auto& item : popup.items) {
            if (item.kind == MenuItem::Kind::Popup && item.text == title) {
                return item.submenu;
            }
        }
        // The static empty menu keeps the returned reference valid. ADD_FAILURE marks the test as
        // failed but lets it run on.
        static const Menu none;
        ADD_FAILURE() << "no submenu " << ToUtf8(title);
        return none;
    }
    static std::vector<Item> Entries(const Menu& submenu) {
        std::vector<Item> items;
        for (const auto& item : submenu.items) {
            // The separator at the top of a submenu is skipped, so an entry's position here is one
            // less than in submenu.items. Entries run from the highest index down: with 32 slots,
            // position 31 is index 0.
            if (item.kind == MenuItem::Kind::String) {
                items.push_back({item.text, item.command});
            }
        }
        return items;
    }
    // Every item with its kind, command and text, submenus indented.
    static std::string Describe(const Menu& menu, const std::string& indent = "") {
        // The recursion puts nested items directly below their parent with two more spaces, so two
        // menus give equal strings only if order, kinds, commands, texts and nesting agree.
        std::string text;
        for (const auto& item : menu.items) {
            text += indent + std::to_string(static_cast<int>(item.kind)) + " " +
                    std::to_string(item.command) + " " + ToUtf8(item.text) + "\n" +
                    Describe(item.submenu, indent + "  ");
        }
        return text;
    }
    // Position of the first trace containing `needle`, or the end.
    size_t TraceIndex(const std::string& needle) const {
        const auto at = std::find_if(sim.traces.begin(), sim.traces.end(), [&](const auto& t) {
            return t.find(needle) != std::string::npos;
        });
        // A missing trace gives traces.size(), which is larger than any real position. An order
        // check therefore also has to show that the later trace exists, or it would pass without
        // it.
        return static_cast<size_t>(at - sim.traces.begin());
    }
    // The tick after the copy gives the program its turn to read the clipboard; the tests look at
    // the history only after both steps.
    void CopyAndRead(const std::u16string& text) {
        sim.CopyText(text);
        sim.Tick();
    }
};

// The eight items are one history entry, a separator, three group submenus, another separator,
// Settings and Exit.
TEST_F(MenuTest, RightAfterStartItListsTheTipTextAndEveryTemplateSlot) {
    StartJoined();
    const Menu& popup = OpenFromTray();

    ASSERT_EQ(popup.items.size(), 8u);
    EXPECT_EQ(HistoryItems(popup), (std::vector<Item>{{u"00 [14:05] Kestrio-1.1.21", 0xD000}}));
    EXPECT_EQ(popup.items[1].kind, MenuItem::Kind::Separator);
    EXPECT_EQ(popup.items[2].text, u"red");
    EXPECT_EQ(popup.items[3].text, u"green");
    EXPECT_EQ(popup.items[4].text, u"blue");
    EXPECT_EQ(popup.items[5].kind, MenuItem::Kind::Separator);
    EXPECT_EQ((Item{popup.items[6].text, popup.items[6].command}),
              (Item{u"Settings", Res::CmdSettings}));
    EXPECT_EQ((Item{popup.items[7].text, popup.items[7].command}), (Item{u"Exit", Res::CmdExit}));

    // Empty templates get entries too, the highest index at the top, below the separator.
    const Menu& blue = popup.items[4].submenu;
    // One separator and 32 slots make 33 items, even though no template has been filled.
    ASSERT_EQ(blue.items.size(), 33u);
    EXPECT_EQ(blue.items[0].kind, MenuItem::Kind::Separator);
    // 0xD31F is 0xD000 + 3 * 0x100 + 31: group 3, slot 31.
    EXPECT_EQ((Item{blue.items[1].text, blue.items[1].command}), (Item{u"31: ", 0xD31F}));
    EXPECT_EQ((Item{blue.items[32].text, blue.items[32].command}), (Item{u"00: ", 0xD300}));
}

// The start text has serial 0, so 40 copies make 41 entries for 32 slots. Serials 0 to 8 are
// overwritten and 9 to 40 remain.
TEST_F(MenuTest, AFullRingListsItsVisibleSerialsOldestFirst) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    for (int i = 1; i <= 40; ++i) {
        CopyAndRead(Format16("text %d", i));
    }
    ASSERT_EQ(dlg.histSerial, 40);

    const auto history = HistoryItems(OpenFromTray());
    ASSERT_EQ(history.size(), 32u);
    for (int serial = 9; serial <= 40; ++serial) {
        // The label carries the serial but the command carries the slot, which is the serial
        // modulo 32. Serial 31 gives 0xD01F and serial 32 starts again at 0xD000.
        EXPECT_EQ(history[static_cast<size_t>(serial - 9)],
                  (Item{Format16("%02d [14:05] text %d", serial, serial),
                        0xD000u + static_cast<uint32_t>(serial % 32)}));
    }
    // The oldest entry has a higher command than the newest: serial 9 sits in slot 9, serial 40 in
    // slot 8. Commands therefore say nothing about age.
    EXPECT_EQ(history.front().command, 0xD009u);
    EXPECT_EQ(history.back().command, 0xD008u);
}

TEST_F(MenuTest, LabelsShowThreeDigitSerialsAndCleanedCutTexts) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    CopyAndRead(u"a\r\nb\tc");
    // The templates are written straight into the slots, so this test depends on neither the edit
    // control nor the data file.
    dlg.texts[1][0] = u"0123456789abcdefghijklmnopqrstuvwxyzABCD";
    dlg.texts[1][1] = u"R&D";

    const Menu* popup = &OpenFromTray();
    EXPECT_EQ(HistoryItems(*popup).back(), (Item{u"01 [14:05] a|b    c", 0xD001}));
    const auto red = Entries(Group(*popup, u"red"));
    // Position 31 is index 0, because the submenu starts with index 31. The text is cut to its
    // first 32 characters, ending in "v".
    EXPECT_EQ(red[31], (Item{u"00: 0123456789abcdefghijklmnopqrstuv", 0xD100}));
    // The ampersand reaches the desktop as it is; the desktop makes it a mnemonic.
    EXPECT_EQ(red[30], (Item{u"01: R&D", 0xD101}));

    // A capture time that cannot be converted leaves the brackets empty.
    dlg.histTimes[1] = std::numeric_limits<TimeT>::max();
    // The menu is opened again because the recorded one still holds the labels built before the
    // time was changed.
    popup = &OpenFromTray();
    EXPECT_EQ(HistoryItems(*popup).back(), (Item{u"01 [] a|b    c", 0xD001}));

    // The ring is moved to serial 123 by hand instead of by 123 copies. The fields have to agree:
    // the newest slot is 123 % 32 = 27, and a count of 32 says the ring is full.
    dlg.histSerial = 123;
    dlg.histNewest = 123 % 32;
    dlg.histCount = 32;
    dlg.texts[0][123 % 32] = u"three digits";
    // The simulated clock stands at 14:05, and 4 hours 3 minutes earlier is 10:02.
    dlg.histTimes[123 % 32] = sim.epoch - (4 * 60 + 3) * 60;  // 10:02
    popup = &OpenFromTray();
    EXPECT_EQ(HistoryItems(*popup).back(), (Item{u"123 [10:02] three digits", 0xD000 + 27}));
}

TEST_F(MenuTest, TemplateSubmenusFollowTheGroupCapacities) {
    // The four numbers are the capacities of groups 0 to 3, and a record reads group:index:text.
    // Red gets 3 slots and blue only 1.
    sim.files["Kestrio.dat"] =
        DataFile("32, 3, 32, 1", {"1:0:zero", "1:1:one", "1:2:two", "3:0:x"});
    StartJoined();
    const Menu& popup = OpenFromTray();
    const Menu& red = Group(popup, u"red");
    // Three slots and the leading separator.
    ASSERT_EQ(red.items.size(), 4u);
    EXPECT_EQ(red.items[0].kind, MenuItem::Kind::Separator);
    EXPECT_EQ(
        Entries(red),
        (std::vector<Item>{{u"02: two", 0xD102}, {u"01: one", 0xD101}, {u"00: zero", 0xD100}}));
    EXPECT_EQ(Entries(Group(popup, u"green")).size(), 32u);
    EXPECT_EQ(Entries(Group(popup, u"blue")), (std::vector<Item>{{u"00: x", 0xD300}}));
}

// A tray that shows a menu of its own asks for the popup menu's entries: it gets what the
// popup menu would show, and nothing opens, moves or is traced.
TEST_F(MenuTest, ADesktopAskingForTheMenuGetsItsEntriesAndNothingElseHappens) {
    sim.files["Kestrio.dat"] = DataFile("32, 3, 32, 1", {"1:0:zero", "1:2:two", "3:0:x"});
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"one");
    Copy(u"two");
    // Trace count and foreground are noted before the request, so that the checks below can show
    // it left both alone.
    const size_t traces = sim.traces.size();
    const WindowHandle foreground = sim.GetForegroundWindow();

    Menu asked;
    // The address of the receiving menu travels in the last message parameter. The result is 1
    // when the entries were copied and 0 when that address is null.
    EXPECT_EQ(
        sim.SendMessage(sim.MainWindow(), Msg::GetPopupMenu, 0, reinterpret_cast<intptr_t>(&asked)),
        1);
    EXPECT_EQ(sim.SendMessage(sim.MainWindow(), Msg::GetPopupMenu, 0, 0), 0) << "nowhere to copy";
    EXPECT_EQ(sim.menusTracked, 0);
    EXPECT_EQ(sim.traces.size(), traces);
    EXPECT_EQ(sim.GetForegroundWindow(), foreground);
    EXPECT_EQ(dlg.focusMode, FocusMode::None);
    EXPECT_EQ(WindowText(), u"two");

    // The real menu is opened only now, after the checks that nothing was tracked or traced, since
    // opening it does both.
    const Menu& shown = OpenFromTray();
    EXPECT_EQ(Describe(asked), Describe(shown));
    // The start text and the two copies.
    EXPECT_EQ(HistoryItems(asked).size(), 3u);
    EXPECT_EQ(Entries(Group(asked, u"red")),
              (std::vector<Item>{{u"02: two", 0xD102}, {u"01: ", 0xD101}, {u"00: zero", 0xD100}}));
}

TEST_F(MenuTest, AChosenEntryIsShownAfterTheMenuHasClosed) {
    sim.files["Kestrio.dat"] = DataFile("32, 3, 32, 32", {"1:0:zero", "1:1:one", "1:2:two"});
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    const int32_t groupBefore = dlg.curGroup;
    // If group 1 were current already, the checks below could not tell whether the choice had any
    // effect.
    ASSERT_NE(groupBefore, 1);
    // No group has the number -2, so the comparison with groupBefore fails if the callback never
    // runs.
    int groupWhileOpen = -2;
    sim.menuAnswer = [&](const Menu&, Point) {
        groupWhileOpen = dlg.curGroup;
        // The cursor passes over slots 0 and 1 of group 1, then slot 1 is chosen, without Escape.
        return sim::MenuAnswer{{0xD100, 0xD101}, 0xD101, false};
    };
    sim.ClickTray(Msg::RButtonDown);

    EXPECT_EQ(groupWhileOpen, groupBefore);
    EXPECT_EQ(dlg.curGroup, 1);
    EXPECT_EQ(dlg.curIndex[1], 1);
    EXPECT_EQ(WindowText(), u"one");
    EXPECT_EQ(ToUtf8(sim.Balloon()), "R01");
    // Each item passed over is traced, then the closing, then the command runs.
    EXPECT_LT(TraceIndex("OnMenuSelect nItemID=0xD100, nFlags="), sim.traces.size());
    // The closing shows as item 0 with flags 0xFFFF and no menu handle.
    const size_t closed = TraceIndex("OnMenuSelect nItemID=0x0, nFlags=0xFFFF, hSysMenu=0x0");
    ASSERT_LT(closed, sim.traces.size());
    // The traced number is the command less 0xD000: 0xD101 gives 0x101, which is 257.
    EXPECT_LT(closed, TraceIndex("OnExecMenu(257)"));
    // Needed because a missing OnExecMenu trace would also satisfy the order check above.
    EXPECT_LT(TraceIndex("OnExecMenu(257)"), sim.traces.size());
}

TEST_F(MenuTest, ChoosingAnOverwrittenSlotShowsWhatItHoldsNow) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    // Serials 0 to 32 are 33 entries, so serial 32 takes slot 0 from the start text and serial 1
    // becomes the oldest.
    for (int i = 1; i <= 32; ++i) {
        CopyAndRead(Format16("text %d", i));
    }
    // The oldest entry, serial 1 in slot 1, is overwritten by a capture while the menu is open.
    sim.menuAnswer = [&](const Menu& popup, Point) {
        EXPECT_EQ(popup.items[0].text, u"01 [14:05] text 1");
        // This capture gets serial 33, and 33 % 32 is slot 1, the slot of the entry about to be
        // chosen.
        CopyAndRead(u"late");
        // The command, 0xD001, was fixed when the menu was built. It names a slot and not a text,
        // so the choice leads to "late" although the label read "text 1".
        return sim::MenuAnswer{{}, popup.items[0].command, false};
    };
    sim.ClickTray(Msg::RButtonDown);
    EXPECT_EQ(dlg.histSerial, 33);
    EXPECT_EQ(dlg.curGroup, 0);
    EXPECT_EQ(dlg.curIndex[0], 1);
    EXPECT_EQ(WindowText(), u"late");
    EXPECT_FALSE(sim.TracesContaining("OnExecMenu(1)").empty());
}

TEST_F(MenuTest, SettingsOpensTheSettingsDialog) {
    StartJoined();
    int dialogs = 0;
    // The dialog's answer has to be set before the menu opens, because choosing Settings opens the
    // dialog before OpenFromTray returns.
    sim.dialogAnswer = [&](sim::SimDesktop& desk, WindowHandle dialog) {
        ++dialogs;
        desk.PressButton(dialog, Id::Cancel);
    };
    OpenFromTray({{}, Res::CmdSettings, false});
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(sim.TracesContaining("Setting Cancel").size(), 1u);
    EXPECT_TRUE(sim.Running());
}

TEST_F(MenuTest, ExitClosesTheProgramAfterTheMenuHasClosed) {
    StartJoined();
    // With the file removed first, finding it at the end proves that exiting wrote it.
    sim.files.erase("Kestrio.dat");
    bool runningWhileOpen = false;
    sim.menuAnswer = [&](const Menu&, Point) {
        // Read inside the callback to show that the program outlives the open menu and ends only
        // when the command runs.
        runningWhileOpen = sim.Running();
        return sim::MenuAnswer{{}, Res::CmdExit, false};
    };
    sim.ClickTray(Msg::RButtonDown);

    EXPECT_TRUE(runningWhileOpen);
    EXPECT_FALSE(sim.Running());
    EXPECT_FALSE(sim.TrayIconShown());
    EXPECT_EQ(sim.trayOperations.back(), Nim::Delete);
    EXPECT_TRUE(sim.files.count("Kestrio.dat"));
    const auto chain = sim.ChainOrder();
    EXPECT_EQ(std::find(chain.begin(), chain.end(), sim.MainWindow()), chain.end());
}

TEST_F(MenuTest, EscapeHandsTheForegroundBackOnTheNextTick) {
    CKestrioDlg& dlg = StartJoined();
    const WindowHandle editor = WorkElsewhere();
    OpenFromTray({{0xD000}, 0, true});
    // Closing with Escape only sets the flag. The window keeps the foreground until the next tick
    // hands it to the editor and clears the flag, so the return happens once.
    EXPECT_TRUE(dlg.restoreForeground);
    EXPECT_EQ(sim.GetForegroundWindow(), sim.MainWindow());

    sim.Tick();
    EXPECT_EQ(sim.GetForegroundWindow(), editor);
    EXPECT_FALSE(dlg.restoreForeground);
}

TEST_F(MenuTest, EscapeCountsOnlyWhenTheMenuCloses) {
    CKestrioDlg& dlg = StartJoined();
    // Escape stays down for all three messages, so only their contents decide the outcome.
    sim.KeyDown(Vk::Escape);
    // An item under the cursor, and a closing that names a menu: neither is the sign.
    sim.SendMessage(sim.MainWindow(), Msg::MenuSelect, MakeLong(0xD000, 0x80), 0);
    sim.SendMessage(sim.MainWindow(), Msg::MenuSelect, MakeLong(0, 0xFFFF), 0x4242);
    EXPECT_FALSE(dlg.restoreForeground);
    EXPECT_EQ(sim.TracesContaining("OnMenuSelect nItemID=0xD000, nFlags=0x80, hSysMenu=0x0").size(),
              1u);
    // Item 0, flags 0xFFFF and a null menu handle together are the closing that counts.
    sim.SendMessage(sim.MainWindow(), Msg::MenuSelect, MakeLong(0, 0xFFFF), 0);
    EXPECT_TRUE(dlg.restoreForeground);
}

TEST_F(MenuTest, AClickElsewhereLeavesTheForegroundAlone) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    // The same passage over an entry as in the Escape test, with only the Escape flag changed. No
    // foreground return is scheduled, so the tick leaves the main window in front.
    OpenFromTray({{0xD000}, 0, false});
    EXPECT_FALSE(dlg.restoreForeground);
    sim.Tick();
    EXPECT_EQ(sim.GetForegroundWindow(), sim.MainWindow());
}

TEST_F(MenuTest, ARightClickOnTheEditControlStoresTheEditFirst) {
    CKestrioDlg& dlg = StartJoined();
    sim.Activate(sim.MainWindow());
    sim.Tick();
    // Pick red entry 0 from the window's own menu, then type into it.
    sim.menuAnswer = [](const Menu&, Point) { return sim::MenuAnswer{{}, 0xD100, false}; };
    ASSERT_TRUE(sim.RightClickMainWindow());
    ASSERT_EQ(dlg.curGroup, 1);
    sim.TypeText(u"Dear team,\r\nthanks");
    // Typing alone does not reach the slot, so the text found there later must have been stored by
    // the right click.
    ASSERT_EQ(dlg.texts[1][0], u"");

    // The cursor is moved so that the menu's position can be told from the earlier opening.
    sim.MoveCursor({650, 700});
    sim.menuAnswer = [](const Menu&, Point) { return sim::MenuAnswer{}; };
    ASSERT_TRUE(sim.RightClickEditControl());
    EXPECT_EQ(dlg.texts[1][0], u"Dear team,\r\nthanks");
    // The last entry of the submenu is index 0. Its label already shows the typed text, so the
    // edit was stored before the menu was built.
    EXPECT_EQ(Entries(Group(*sim.lastMenu, u"red")).back(),
              (Item{u"00: Dear team,|thanks", 0xD100}));
    EXPECT_EQ(sim.lastMenuPoint, (Point{650, 700}));
}

}  // namespace
}  // namespace kestrio
