// The desktop behaviours that the simulated and the X11 desktop both imitate.
#include <gtest/gtest.h>

#include <vector>

#include "imitation/DialogKeys.h"
#include "imitation/MenuReports.h"
#include "imitation/TimerHold.h"
#include "imitation/TrayRecord.h"
#include "shell/WinConst.h"

namespace kestrio::imitation {
namespace {

// ---- Dialog keys ----------------------------------------------------------------------------

constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkTab = 0x09;

// DialogKeyButton returns the id of the button that a key presses, or 0 when the key belongs to
// the focused control. The table pairs each key with a set of controls and a focused id, where -1
// means that no control has the focus.
TEST(DialogKeysTest, EscapeCancelsAndEnterPressesTheFocusedElseTheDefaultElseOk) {
    using K = ControlKind;
    const DialogControlInfo ok{Id::Ok, K::PushButton, 0};
    const DialogControlInfo defaultApply{7, K::PushButton, Style::BsDefPushButton};
    const DialogControlInfo cancel{Id::Cancel, K::PushButton, 0};
    // Only the want-return style separates this edit from the single-line one below as far as
    // Enter goes: here Enter must yield 0, there it must reach the default button.
    const DialogControlInfo note{20, K::Edit, Style::EsMultiline | Style::EsWantReturn};
    const DialogControlInfo number{21, K::Edit, Style::EsAutoHScroll};
    const DialogControlInfo slider{22, K::Trackbar, 0};
    const DialogControlInfo autoCheck{23, K::CheckBox, Style::BsAutoCheckBox};
    // Style bits mean different things for each kind of control. In Win32, 1 is SS_CENTER on a
    // label but BS_DEFPUSHBUTTON on a button, and an auto check box's 3 contains that bit too, so
    // a search for the default button must look at the kind before the style.
    const DialogControlInfo centredLabel{24, K::Static, 0x1 /* SS_CENTER */};
    // The default button has id 7 and stands after OK and Cancel, so an answer of 7 can come
    // neither from taking the first button nor from falling back to OK.
    const std::vector<DialogControlInfo> withDefault{ok,     cancel, defaultApply, note,
                                                     number, slider, autoCheck};
    // There is no OK button in this list, yet Id::Ok is still expected: the fallback is a fixed id
    // and doesn't depend on finding such a control.
    const std::vector<DialogControlInfo> noDefault{cancel, note, slider, autoCheck, centredLabel};
    struct Case {
        const char* what;
        uint32_t key;
        // The case written with {} binds this reference to a temporary vector. Brace
        // initialisation of the aggregate extends that temporary's life to the life of the array,
        // so the loop can still read it.
        const std::vector<DialogControlInfo>& controls;
        int focus;
        int button;
    };
    const Case cases[] = {
        {"Escape anywhere", Vk::Escape, withDefault, note.id, Id::Cancel},
        {"Escape without a Cancel button", Vk::Escape, {}, -1, Id::Cancel},
        {"Enter on a trackbar: the default button", kVkReturn, withDefault, slider.id, 7},
        {"Enter on a single-line edit", kVkReturn, withDefault, number.id, 7},
        {"Enter on no control", kVkReturn, withDefault, -1, 7},
        {"Enter on a focused push button presses it", kVkReturn, withDefault, Id::Cancel,
         Id::Cancel},
        {"Enter on a check box; a label's style 1 is not a default button", kVkReturn, noDefault,
         autoCheck.id, Id::Ok},
        {"Enter without a default button: OK", kVkReturn, noDefault, slider.id, Id::Ok},
        {"Enter is a new line in an edit that wants it", kVkReturn, withDefault, note.id, 0},
        {"any other key goes to the control", kVkTab, withDefault, slider.id, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DialogKeyButton(c.key, c.controls, c.focus), c.button) << c.what;
    }
}

// ---- Menu reports ---------------------------------------------------------------------------

struct Message {
    bool posted;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    // Lets whole sequences be compared as vectors, so a missing, extra or reordered message fails
    // the test as well as a wrong value.
    bool operator==(const Message&) const = default;
};

class MenuReportsTest : public ::testing::Test {
protected:
    // Both callbacks append to this one log, which is what makes the order between sent and posted
    // messages visible.
    std::vector<Message> seen;
    // The first callback records a message as sent, the second as posted. Both capture this, so
    // they write to the log of the fixture that owns them.
    MenuReports reports{[this](uint32_t m, uintptr_t w, intptr_t l) {
                            seen.push_back({false, m, w, l});
                        },
                        [this](uint32_t m, uintptr_t w, intptr_t l) {
                            seen.push_back({true, m, w, l});
                        }};
};

// MakeLong puts the item in the low word and the flags in the high word: hilite alone gives 0x80,
// with popup 0x90. Closed(32771) produces two entries, first the sent menu-select with flags
// 0xFFFF and no menu, then the posted command.
TEST_F(MenuReportsTest, ItemsThenTheCloseWithNoMenuThenTheChosenCommandPosted) {
    reports.ItemSelected(0xD000, kMenuHilite, 0x4D01);
    reports.ItemSelected(2, kMenuHilite | kMenuPopup, 0x4D01);
    reports.Closed(32771);
    const std::vector<Message> expected{
        {false, Msg::MenuSelect, MakeLong(0xD000, 0x80), 0x4D01},
        {false, Msg::MenuSelect, MakeLong(2, 0x90), 0x4D01},
        {false, Msg::MenuSelect, MakeLong(0, 0xFFFF), 0},
        {true, Msg::Command, 32771, 0},
    };
    EXPECT_EQ(seen, expected);
}

// An id of 0 stands for no choice, so no command follows the close.
TEST_F(MenuReportsTest, AMenuClosedWithoutAChoiceOnlyReportsTheClose) {
    reports.Closed(0);
    EXPECT_EQ(seen, (std::vector<Message>{{false, Msg::MenuSelect, MakeLong(0, 0xFFFF), 0}}));
}

// ---- Timer holds ----------------------------------------------------------------------------

TEST(TimerHoldTest, AHeldTimerWakesOnItsGridAndKeepsTheSkippedPeriodsUntilTaken) {
    // With a 100 ms period, skipped is heldForMs / 100 rounded down and nextInMs is 100 -
    // heldForMs % 100. Held for 250 ms, that is 2 skipped and 50 ms to go. Exactly on the grid, at
    // 100 ms, the firing counts as skipped and the next is a full period away, not 0.
    struct Case {
        int64_t heldForMs;
        uint32_t skipped;
        int64_t nextInMs;
    };
    // Held at a firing of a 100 ms timer: the next firings were due at 100, 200, ...
    const Case cases[] = {{0, 0, 100},   {1, 0, 99},   {99, 0, 1},
                          {100, 1, 100}, {250, 2, 50}, {10'000, 100, 100}};
    for (const Case& c : cases) {
        TimerHold hold;
        hold.Begin(5'000);
        ASSERT_TRUE(hold.Held());
        // These two queries must leave the hold running, because End below still has to report the
        // same figures.
        EXPECT_EQ(hold.PeriodsPassed(5'000 + c.heldForMs, 100), c.skipped) << c.heldForMs;
        EXPECT_EQ(hold.NextGridFiringMs(5'000 + c.heldForMs, 100), 5'000 + c.heldForMs + c.nextInMs)
            << c.heldForMs;
        const TimerHold::Wake wake = hold.End(5'000 + c.heldForMs, 100);
        EXPECT_FALSE(hold.Held());
        EXPECT_EQ(wake.periodsSkipped, c.skipped) << c.heldForMs;
        EXPECT_EQ(wake.nextInMs, c.nextInMs) << c.heldForMs;
        EXPECT_EQ(hold.TakeSkipped(), c.skipped) << c.heldForMs;
        EXPECT_EQ(hold.TakeSkipped(), 0u) << "taken once";
    }
}

// At its limit the hold hands over the firing due then instead of counting it skipped.
TEST(TimerHoldTest, AHoldThatRunsOutDeliversTheDueFiringAtOnce) {
    TimerHold hold;
    hold.Begin(0);
    // Firings fell due at 100, 200, ... 1100, eleven in all. The one due at 1100 is delivered now,
    // hence a wait of 0, and the other ten are counted as skipped.
    const TimerHold::Wake wake = hold.Expire(1'100, 100);
    EXPECT_FALSE(hold.Held());
    EXPECT_EQ(wake.periodsSkipped, 10u);
    EXPECT_EQ(wake.nextInMs, 0);
    EXPECT_EQ(hold.TakeSkipped(), 10u);

    hold.Begin(0);
    EXPECT_EQ(hold.Expire(50, 100).nextInMs, 50) << "nothing due yet: back on the grid";
}

TEST(TimerHoldTest, SkippedPeriodsOfSeveralHoldsAddUpAndASecondBeginKeepsTheFirst) {
    TimerHold hold;
    hold.Begin(0);
    hold.Begin(250);  // already held: the hold still counts from 0
    // Counted from 0, 350 ms hold three periods; counted from the second Begin at 250 there would
    // be only one.
    EXPECT_EQ(hold.End(350, 100).periodsSkipped, 3u);
    hold.Begin(400);
    EXPECT_EQ(hold.End(900, 100).periodsSkipped, 5u);
    // End adds to the count and TakeSkipped empties it, so the 3 and the 5 of the two holds come
    // out together.
    EXPECT_EQ(hold.TakeSkipped(), 8u);
    // Ending when nothing is held skips nothing and asks for one full period, whatever the time
    // passed in.
    const TimerHold::Wake notHeld = hold.End(1'000, 100);
    EXPECT_EQ(notHeld.periodsSkipped, 0u);
    EXPECT_EQ(notHeld.nextInMs, 100);
    EXPECT_EQ(hold.PeriodsPassed(5'000, 100), 0);
}

// ---- The tray record ------------------------------------------------------------------------

NotifyIconData Added() {
    NotifyIconData data;
    data.hWnd = 0x100;
    data.uID = 0;
    data.uFlags = Nif::Message | Nif::Icon | Nif::Tip;
    data.uCallbackMessage = Msg::TrayCallback;
    data.hIcon = 128;
    data.szTip = u"tip";
    data.uTimeout = 10000;
    data.szInfo = u"unused";
    return data;
}

TEST(TrayRecordTest, ModifyChangesOnlyTheMembersItsFlagsName) {
    std::optional<NotifyIconData> icon;
    ASSERT_TRUE(ApplyTrayOperation(icon, Nim::Add, Added()));

    // Starting from the same data keeps the window and id equal to the stored icon's; a modify
    // with another id is refused.
    NotifyIconData change = Added();
    change.uFlags = Nif::Info;
    // These members get new values without their flags being set, so a modify that copied the
    // whole structure would show up in the checks below.
    change.uCallbackMessage = 0x9999;
    change.hIcon = 7;
    change.szTip = u"other tip";
    change.szInfo = u"R01";
    change.szInfoTitle = u"title";
    change.uTimeout = 1500;
    change.dwInfoFlags = Niif::NoSound;
    ASSERT_TRUE(ApplyTrayOperation(icon, Nim::Modify, change));
    EXPECT_EQ(icon->szInfo, u"R01");
    EXPECT_EQ(icon->szInfoTitle, u"title");
    // The requested time is stored as given, even below the ten seconds that BalloonShownMs
    // returns for it.
    EXPECT_EQ(icon->uTimeout, 1500u);
    EXPECT_EQ(icon->dwInfoFlags, Niif::NoSound);
    EXPECT_EQ(icon->uCallbackMessage, Msg::TrayCallback) << "NIF_MESSAGE not named";
    EXPECT_EQ(icon->hIcon, 128) << "NIF_ICON not named";
    EXPECT_EQ(icon->szTip, u"tip") << "NIF_TIP not named";
    // The stored flags are the union of those from the add and the modify, so they tell which
    // members have been set so far.
    EXPECT_EQ(icon->uFlags, Nif::Message | Nif::Icon | Nif::Tip | Nif::Info);

    // The reverse case: the tip, message and icon values already in change now take effect, while
    // the new balloon text must not.
    change.uFlags = Nif::Tip | Nif::Message | Nif::Icon;
    change.szInfo = u"ignored";
    ASSERT_TRUE(ApplyTrayOperation(icon, Nim::Modify, change));
    EXPECT_EQ(icon->szTip, u"other tip");
    EXPECT_EQ(icon->uCallbackMessage, 0x9999u);
    EXPECT_EQ(icon->hIcon, 7);
    EXPECT_EQ(icon->szInfo, u"R01") << "NIF_INFO not named";
}

TEST(TrayRecordTest, TheShellRefusesWhatDoesNotMatchItsIcon) {
    std::optional<NotifyIconData> icon;
    // Differs from the stored icon in the id alone, so the refusals below rest on that member.
    NotifyIconData other = Added();
    other.uID = 1;
    EXPECT_FALSE(ApplyTrayOperation(icon, Nim::Modify, Added())) << "no icon yet";
    EXPECT_FALSE(ApplyTrayOperation(icon, Nim::Delete, Added())) << "no icon yet";
    ASSERT_TRUE(ApplyTrayOperation(icon, Nim::Add, Added()));
    EXPECT_FALSE(ApplyTrayOperation(icon, Nim::Add, Added())) << "a second add";
    EXPECT_FALSE(ApplyTrayOperation(icon, Nim::Modify, other)) << "another id";
    EXPECT_FALSE(ApplyTrayOperation(icon, Nim::Delete, other)) << "another id";
    EXPECT_FALSE(ApplyTrayOperation(icon, 3 /* NIM_SETFOCUS */, Added()));
    // None of the refused calls may remove the icon; the delete below, with the matching id, is
    // what empties the optional and makes a new add possible.
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->szTip, u"tip");
    EXPECT_TRUE(ApplyTrayOperation(icon, Nim::Delete, Added()));
    EXPECT_FALSE(icon);
    EXPECT_TRUE(ApplyTrayOperation(icon, Nim::Add, Added())) << "added again after a delete";
}

// The requested time is clamped to 10000..30000 ms. A request of 0 gets the minimum like any other
// short one, and 20000 passes through unchanged.
TEST(TrayRecordTest, ABalloonStaysUpBetweenTenAndThirtySeconds) {
    EXPECT_EQ(BalloonShownMs(0), 10000u);
    EXPECT_EQ(BalloonShownMs(1500), 10000u);
    EXPECT_EQ(BalloonShownMs(20000), 20000u);
    EXPECT_EQ(BalloonShownMs(60000), 30000u);
}

}  // namespace
}  // namespace kestrio::imitation
