// How a dialog template's controls take their place and their font on this desktop, the way
// the other desktop's dialog manager lays a template out: the dialog font at the template's
// point size, dialog units from that font, and every label whole in the part of its box
// that shows.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "res/Resources.h"

namespace kestrio::x11 {

// Pixels per 4 horizontal and per 8 vertical dialog units.
struct BaseUnits {
    int x = 6;
    int y = 13;
};

// The desktop's dialog font at the template's point size, in whole pixels at the screen's
// resolution, as the other desktop sizes a dialog font. Characters it lacks (the katakana
// of "キャンセル" in most Latin fonts) are drawn from a font that fontconfig offers for them.
QFont DialogFont(const DialogTemplate& tmpl);

// A font's base units as the other desktop derives them: the average width of "A-Za-z",
// rounded to whole pixels, and the character height.
BaseUnits BaseUnitsOf(const QFont& font);

// A template rectangle, in dialog units, in pixels.
QRect DialogRect(int x, int y, int cx, int cy, BaseUnits units);

// The widget for a control kind that shows its template text (a static text, push button,
// check box or group box), or nullptr for the other kinds.
QWidget* NewLabelWidget(ControlKind kind, const QString& text, QWidget* parent);

// The text a label widget shows, and where it draws it (in its own coordinates).
QString LabelText(const QWidget* widget);
QRect LabelTextRect(ControlKind kind, const QWidget* widget);

// Gives each label whose text is wider than the part of its box it may take (see
// imitation/LabelRoom.h; `gap` pixels before a control beside it) its font condensed just
// enough to fit; the others keep theirs. `controls` are a dialog's controls with their
// widgets, all placed, in one parent.
struct ControlWidget {
    ControlKind kind;
    QWidget* widget;
};
void FitLabels(const std::vector<ControlWidget>& controls, int gap);

// The part of a label's box its text may take, in its parent's coordinates: from where the
// text starts to where the box or the control beside it ends. Nothing for a control that
// shows no label.
struct LabelSpan {
    int left;
    int right;
};
std::vector<std::optional<LabelSpan>> LabelSpans(const std::vector<ControlWidget>& controls,
                                                 int gap);

// Lays a template's controls out: each control's widget, made by `make`, takes the dialog
// font and its template rectangle, in template order; then the labels are fitted.
std::vector<ControlWidget> LayOutControls(
    const DialogTemplate& tmpl, const QFont& font, BaseUnits units,
    const std::function<QWidget*(const ControlTemplate&)>& make);

}  // namespace kestrio::x11
