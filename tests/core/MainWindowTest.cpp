// The main window on the simulated desktop: layout, dragging, the key filter, colours by
// group, painting when minimised, and the edit control's right button.
#include <algorithm>
#include <string>

#include "KestrioTest.h"

namespace kestrio {
namespace {

// Sends sizes, mouse moves, keys and paint messages to the main window through the simulated
// desktop, then checks both the dialog's own fields and what the desktop recorded. Focus mode
// decides much of the outcome: right after StartJoined() the window has the focus and can be
// dragged, while after WorkElsewhere() it no longer takes the click. Some tests set the group,
// chain state or minimised flag directly to reach a state without the steps that lead there.
class MainWindowTest : public KestrioTest {
protected:
    Rect EditRect() { return sim.Control(sim.EditControl()).rect; }
    // `from` is a size of sim.calls taken earlier. The log must not be cleared in between, or the
    // start would lie past its end.
    size_t CountCalls(const std::string& name, size_t from) const {
        return static_cast<size_t>(
            std::count(sim.calls.begin() + static_cast<ptrdiff_t>(from), sim.calls.end(), name));
    }
};

TEST_F(MainWindowTest, ResizeLaysOutTheEditInsideTheMargin) {
    StartJoined();
    sim.ResizeMainWindow(300, 100);
    // The margin is 4 on the left and 3 on the other sides: 300 - 7 = 293 wide and 100 - 6 = 94
    // high.
    EXPECT_EQ(EditRect(), (Rect{4, 3, 4 + 293, 3 + 94}));
    sim.ResizeMainWindow(400, 80);
    EXPECT_EQ(EditRect(), (Rect{4, 3, 4 + 393, 3 + 74}));
}

TEST_F(MainWindowTest, ResizeBeforeStartUpMovesNothing) {
    CKestrioDlg& dlg = Start();
    const Rect before = EditRect();
    // Puts the dialog back into the state before start-up, when a size message must leave the edit
    // control alone.
    dlg.chainState = ChainState::NotStarted;
    sim.ResizeMainWindow(300, 100);
    EXPECT_EQ(EditRect(), before);
}

TEST_F(MainWindowTest, ResizeBelowTheMarginsLeavesTheEditNoRoom) {
    StartJoined();
    sim.ResizeMainWindow(5, 4);
    // 5 - 7 and 4 - 6 are both -2; width and height stop at 0 and the corner stays at (4, 3).
    EXPECT_EQ(EditRect(), (Rect{4, 3, 4, 3}));
}

TEST_F(MainWindowTest, DraggingByTheMarginMovesTheWindow) {
    CKestrioDlg& dlg = StartJoined();
    ASSERT_EQ(dlg.focusMode, FocusMode::Focus);
    const Rect start = dlg.windowRect;
    // One pixel inside the corner is still margin, so the press goes to the main window and not to
    // the edit control.
    const Point grab{start.left + 1, start.top + 1};
    sim.MoveCursor(grab);
    ASSERT_TRUE(sim.LeftButtonDown());
    EXPECT_TRUE(dlg.dragging);
    EXPECT_EQ(sim.CaptureWindow(), sim.MainWindow());
    EXPECT_EQ(sim.CurrentCursor(), Cursor::SizeAll);
    // Moves in between do not add up: the end position counts.
    sim.MoveCursor({grab.x + 10, grab.y + 10});
    sim.MoveCursor({grab.x + 50, grab.y - 20});
    sim.LeftButtonUp();
    EXPECT_FALSE(dlg.dragging);
    EXPECT_FALSE(sim.CaptureWindow().has_value());
    // From the default place this gives left 674 and right 1074, past the 1024 pixel screen: the
    // drag is not held inside it.
    const Rect moved{start.left + 50, start.top - 20, start.right + 50, start.bottom - 20};
    EXPECT_EQ(dlg.windowRect, moved);
    // The dialog's rectangle and the real placement must agree, since the list window is placed
    // beside the main window.
    EXPECT_EQ(sim.Window(sim.MainWindow()).placement.normalPosition, moved);
    // A move after the release leaves the window where it is.
    sim.MoveCursor({grab.x + 200, grab.y});
    EXPECT_EQ(dlg.windowRect, moved);
}

TEST_F(MainWindowTest, TransparentWindowCannotBeDragged) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    ASSERT_EQ(dlg.focusMode, FocusMode::None);
    // False means that no window of the program took the press, so no drag can begin.
    EXPECT_FALSE(sim.LeftButtonDown());
    EXPECT_FALSE(dlg.dragging);
}

TEST_F(MainWindowTest, PageKeysStepThroughTheHistoryAndEscapeIsSwallowed) {
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    for (const auto* text : {u"one", u"two", u"three"}) {
        sim.CopyText(text);
        sim.Tick();
    }
    sim.Activate(sim.MainWindow());
    // Activation alone must switch to focus mode; no tick runs in between.
    ASSERT_EQ(dlg.focusMode, FocusMode::Focus);
    ASSERT_EQ(WindowText(), u"three");

    // True means the filter consumed the key and the edit control never saw it.
    EXPECT_TRUE(sim.PressKey(Vk::Prior));
    EXPECT_EQ(WindowText(), u"two");
    EXPECT_TRUE(sim.PressKey(Vk::Prior));
    EXPECT_EQ(WindowText(), u"one");
    EXPECT_TRUE(sim.PressKey(Vk::Next));
    EXPECT_EQ(WindowText(), u"two");

    // Escape normally cancels a dialog, which would end the program here.
    EXPECT_TRUE(sim.PressKey(Vk::Escape));
    EXPECT_TRUE(sim.Running());
    EXPECT_FALSE(sim.Window(sim.MainWindow()).destroyed);

    EXPECT_FALSE(sim.PressKey(Vk::Left)) << "other keys reach the edit control";
    EXPECT_EQ(WindowText(), u"two");
}

TEST_F(MainWindowTest, KeyFilterIgnoresOtherWindowsAndMessages) {
    CKestrioDlg& dlg = StartJoined();
    const std::u16string shown = WindowText();
    // Called directly to choose the target: a page key for the list window and a key release are
    // both passed on.
    EXPECT_FALSE(dlg.PreTranslateMessage(Msg::KeyDown, sim.ListWindow(), Vk::Prior, 0));
    EXPECT_FALSE(dlg.PreTranslateMessage(Msg::KeyUp, sim.EditControl(), Vk::Prior, 0));
    EXPECT_EQ(WindowText(), shown);
    EXPECT_TRUE(dlg.PreTranslateMessage(Msg::KeyDown, sim.MainWindow(), Vk::Escape, 0));
}

// Colours are 0x00BBGGRR, so 0x9696FF is the red of group 1. Groups 0 to 3 colour just the margin;
// with no group, -1, the edit control turns grey as well.
TEST_F(MainWindowTest, BackgroundColoursByGroup) {
    CKestrioDlg& dlg = StartJoined();
    struct Case {
        int32_t group;
        uint32_t margin;
        std::optional<uint32_t> edit;
    } cases[] = {
        {0, 0xFFFFFF, std::nullopt}, {1, 0x9696FF, std::nullopt}, {2, 0x96FF96, std::nullopt},
        {3, 0xFF9696, std::nullopt}, {-1, 0x969696, 0x969696},
    };
    for (const auto& c : cases) {
        dlg.curGroup = c.group;
        // Cleared so the count below covers this case alone: its three calls leave one trace line
        // between them.
        sim.traces.clear();
        EXPECT_EQ(dlg.OnCtlColor(sim.MainWindow(), CtlColor::Dlg), c.margin) << c.group;
        EXPECT_EQ(dlg.OnCtlColor(sim.EditControl(), CtlColor::Edit), c.edit) << c.group;
        EXPECT_EQ(dlg.OnCtlColor(sim.EditControl(), CtlColor::ScrollBar), std::nullopt);
        EXPECT_EQ(sim.TracesContaining("OnCtlColor() t=" + std::to_string(c.group) + "\n").size(),
                  1u);
    }
}

TEST_F(MainWindowTest, MinimisedWindowPaintsTheIconInTheMiddle) {
    StartJoined();
    sim.MutableWindow(sim.MainWindow()).iconic = true;
    // Marks the end of the log, so icons drawn earlier are not counted.
    const size_t before = sim.calls.size();
    sim.SendMessage(sim.MainWindow(), Msg::Paint, 0, 0);
    EXPECT_EQ(CountCalls("DrawIcon", before), 1u);
    sim.MutableWindow(sim.MainWindow()).iconic = false;
    const size_t after = sim.calls.size();
    sim.SendMessage(sim.MainWindow(), Msg::Paint, 0, 0);
    EXPECT_EQ(CountCalls("DrawIcon", after), 0u);
}

TEST_F(MainWindowTest, DragIconIsTheProgramIcon) {
    StartJoined();
    EXPECT_EQ(sim.SendMessage(sim.MainWindow(), Msg::QueryDragIcon, 0, 0), Res::Icon);
}

TEST_F(MainWindowTest, RightClickInTheEditOpensThePopupMenu) {
    StartJoined();
    ASSERT_TRUE(sim.RightClickEditControl());
    // The count is a running total, so the second right click, on the window itself, brings it to
    // 2.
    EXPECT_EQ(sim.menusTracked, 1);
    ASSERT_TRUE(sim.RightClickMainWindow());
    EXPECT_EQ(sim.menusTracked, 2);
}

}  // namespace
}  // namespace kestrio
