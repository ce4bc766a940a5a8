/*
 * Works out how far right a dialog label can be seen before a neighbouring control covers it, in
 * one pass over the controls.
 */
#include "imitation/LabelRoom.h"

#include <algorithm>

namespace kestrio::imitation {

bool HasLabel(ControlKind kind) {
    return kind == ControlKind::Static || kind == ControlKind::PushButton ||
           kind == ControlKind::CheckBox || kind == ControlKind::GroupBox;
}

int VisibleRight(const std::vector<PlacedControl>& controls, size_t index, int gap) {
    const PlacedControl& self = controls[index];
    int right = self.right;
    if (self.kind == ControlKind::GroupBox) {
        return right;
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        const PlacedControl& other = controls[i];
        if (i == index || other.kind == ControlKind::GroupBox) {
            continue;
        }
        // Strict comparisons: boxes that merely share an edge do not overlap.
        const bool overlaps = other.left < self.right && self.left < other.right &&
                              other.top < self.bottom && self.top < other.bottom;
        if (overlaps && other.left > self.left) {
            // The nearest neighbour wins: for a label from 10 to 100 and controls starting at 80
            // and 90, a gap of 2 gives 78.
            right = std::min(right, other.left - gap);
        }
    }
    return right;
}

}  // namespace kestrio::imitation
