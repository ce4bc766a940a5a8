// The program's window and dialog templates (src/res) as the system's in-memory dialog
// templates, so that the dialog manager lays them out in its own dialog units and fonts;
// and the labels kept whole once it has.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "WinApi.h"
#include "res/Resources.h"

namespace kestrio::win32 {

// A DLGTEMPLATEEX with its items, DWORD-aligned. A dialog with a caption opens centred on
// its owner's screen (DS_CENTER), as the other desktop's backend places it.
std::vector<uint32_t> BuildDialogTemplate(const DialogTemplate& tmpl);

// Where a control of a label kind draws its text, in its client coordinates, with the
// control's font selected into `dc`, as the system's buttons and static texts lay it out:
// a check box's text follows its 13-pixel box (at 96 dpi) and half a digit; a push
// button's stays inside its edge and focus frame; a group box's title is indented.
RECT LabelTextArea(ControlKind kind, HWND control, HDC dc);

// The part of each label's box of a dialog made from `tmpl` that its text may take, in the
// dialog's client coordinates: from where the text starts to where the box or the control
// beside it ends (imitation/LabelRoom.h). Nothing for a control that shows no label; an
// empty list when the dialog's children are not the template's controls.
struct LabelSpan {
    LONG left;
    LONG right;
};
std::vector<std::optional<LabelSpan>> LabelSpans(HWND dialog, const DialogTemplate& tmpl);

// Gives each label of a dialog just made from `tmpl` whose text is wider than the part of
// its box that shows (imitation/LabelRoom.h) its font made just small enough. The
// templates were drawn for narrower fonts than some desktops have (Wine's Tahoma draws
// "toggle focus:" 68 pixels wide where its hot-key field begins 60 pixels in). Returns the
// fonts it made: they must outlive the controls.
std::vector<HFONT> FitLabels(HWND dialog, const DialogTemplate& tmpl);

// The window class of a control kind: a predefined class atom, or 0 for a named class.
uint16_t ControlClassAtom(ControlKind kind);
// The window class name of a control kind.
const wchar_t* ControlClassName(ControlKind kind);

}  // namespace kestrio::win32
