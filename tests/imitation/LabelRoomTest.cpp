// How much of its box a label can show beside the other controls of its dialog.
#include <gtest/gtest.h>

#include <vector>

#include "imitation/LabelRoom.h"

namespace kestrio::imitation {
namespace {

using K = ControlKind;

TEST(LabelRoomTest, AControlOverlappingFurtherRightEndsTheRoomAndFramesHideNothing) {
    // The settings dialog's hot-key rows at base units 6 x 13, inside their group box.
    const std::vector<PlacedControl> dialog = {
        {K::GroupBox, 11, 122, 357, 306},  // "Hot Key"
        {K::Static, 18, 275, 83, 298},     // "toggle focus:"
        {K::HotKey, 78, 275, 357, 298},    // its field, overlapping the label's last 5 pixels
        {K::Static, 18, 247, 83, 270},     // "menu:", the row above: its field is not beside
        {K::Edit, 0, 280, 30, 290},        // overlapping, but from the label's left
        {K::PushButton, 300, 400, 350, 420},
    };
    struct Case {
        size_t index;
        int right;
    };
    const Case cases[] = {
        {1, 76},   // runs under the field: the room ends short of where the field begins
        {3, 83},   // the next row's field does not reach up into it
        {0, 357},  // a group box's title keeps its whole width
        {5, 350},  // nothing beside it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VisibleRight(dialog, c.index, 2), c.right) << c.index;
    }
}

}  // namespace
}  // namespace kestrio::imitation
