// How much of its box a dialog control's label can show. The templates were drawn for one
// font on one desktop and some labels are tight: a static text's box may run on under the
// control beside it ("toggle focus:" under its hot-key field), and that control paints over
// whatever reaches it. Both real desktops keep every label whole within this room (X11 and
// Windows alike condense a label's font where the desktop's font draws it wider).
#pragma once

#include <vector>

#include "res/Resources.h"

namespace kestrio::imitation {

// A control as realised: its kind and its rectangle in the dialog's client area, in pixels.
struct PlacedControl {
    ControlKind kind = ControlKind::Static;
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The kinds that draw their template text in their own box.
bool HasLabel(ControlKind kind);

// Horizontal dialog units kept free between a label's text and the control beside it, so
// that the text does not touch that control's frame.
inline constexpr int kLabelGapUnits = 1;

// The right edge, in pixels, up to which the text of `controls[index]` may run: its own
// right edge, or `gap` pixels before the left edge of another control that overlaps its box
// further right, whichever comes first. Group boxes are frames around other controls: they
// hide nothing, and their titles run along their top edge, above what they hold.
int VisibleRight(const std::vector<PlacedControl>& controls, size_t index, int gap);

}  // namespace kestrio::imitation
