/*
 * Places the controls of a dialog template as Qt widgets and condenses the labels that would not
 * fit. DialogFont gives the font, BaseUnitsOf derives the pixel size of dialog units from a font,
 * and LayOutControls takes both to set each widget's font and rectangle. FitLabels then runs over
 * the finished layout: LabelSpans finds the room each label has from its text's start to the next
 * obstacle, and the font is narrowed until the text fits or a lower limit is reached.
 */
#include "DialogLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include <algorithm>
#include <cmath>

#include "X11Desktop.h"
#include "imitation/LabelRoom.h"

namespace kestrio::x11 {

namespace {

// The narrowest a label is condensed to: narrower glyphs would no longer read as the font.
constexpr int kNarrowestStretch = 60;

int TextWidth(const QFont& font, const QString& text) {
    // Rounded up, so that a text a fraction of a pixel too wide counts as too wide.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace

QFont DialogFont(const DialogTemplate& tmpl) {
    QFont font = QApplication::font();
    if (tmpl.pointSize > 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        // A point is 1/72 inch: 9 points at 96 dpi are 12 pixels. Qt needs a pixel size above 0,
        // hence the lower limit.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(tmpl.pointSize * dpi / 72.0))));
    }
    return font;
}

BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The width of the 52 letters is divided in two steps, to round the average to the nearest
    // pixel: 338 / 26 = 13, then (13 + 1) / 2 = 7 for an average of 6.5. Neither unit falls below
    // 1.
    return {std::max(1, (alphabet / 26 + 1) / 2), std::max(1, metrics.height())};
}

QRect DialogRect(int x, int y, int cx, int cy, BaseUnits units) {
    return QRect(DialogUnitsToPixelsX(x, units.x), DialogUnitsToPixelsY(y, units.y),
                 DialogUnitsToPixelsX(cx, units.x), DialogUnitsToPixelsY(cy, units.y));
}

QWidget* NewLabelWidget(ControlKind kind, const QString& text, QWidget* parent) {
    switch (kind) {
        case ControlKind::Static:
            return new QLabel(text, parent);
        case ControlKind::PushButton:
            return new QPushButton(text, parent);
        case ControlKind::CheckBox:
            return new QCheckBox(text, parent);
        case ControlKind::GroupBox:
            return new QGroupBox(text, parent);
        default:
            return nullptr;
    }
}

QString LabelText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    // QAbstractButton covers both push buttons and check boxes.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return group->title();
    }
    return {};
}

QRect LabelTextRect(ControlKind kind, const QWidget* widget) {
    const QStyle* style = widget->style();
    switch (kind) {
        case ControlKind::CheckBox:
        case ControlKind::PushButton: {
            QStyleOptionButton option;
            option.initFrom(widget);
            option.text = LabelText(widget);
            const auto* button = qobject_cast<const QPushButton*>(widget);
            // A style may give the default button a different frame, which changes the room left
            // for its text.
            if (button && button->isDefault()) {
                option.features |= QStyleOptionButton::DefaultButton;
            }
            return style->subElementRect(kind == ControlKind::CheckBox
                                             ? QStyle::SE_CheckBoxContents
                                             : QStyle::SE_PushButtonContents,
                                         &option, widget);
        }
        case ControlKind::GroupBox: {
            // The title starts where the style puts it and may run to as far from the
            // frame's other end.
            QStyleOptionGroupBox option;
            option.initFrom(widget);
            option.text = LabelText(widget);
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            option.textAlignment = Qt::AlignLeft;
            const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option,
                                                      QStyle::SC_GroupBoxLabel, widget);
            // A title that starts at 10 in a box 200 wide gets 180, ending 10 short of the right
            // edge.
            return QRect(title.left(), title.top(), widget->width() - 2 * title.left(),
                         title.height());
        }
        default:
            return widget->contentsRect();
    }
}

std::vector<std::optional<LabelSpan>> LabelSpans(const std::vector<ControlWidget>& controls,
                                                 int gap) {
    std::vector<imitation::PlacedControl> placed;
    for (const ControlWidget& control : controls) {
        // The far edges are passed as left + width and top + height, since QRect::right() and
        // bottom() are one pixel less.
        const QRect r = control.widget->geometry();
        placed.push_back(
            {control.kind, r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    }
    std::vector<std::optional<LabelSpan>> spans(controls.size());
    for (size_t i = 0; i < controls.size(); ++i) {
        const auto [kind, widget] = controls[i];
        if (!imitation::HasLabel(kind)) {
            continue;
        }
        // LabelTextRect answers in the widget's own coordinates, while the placed controls are in
        // the parent's.
        const QRect area = LabelTextRect(kind, widget).translated(widget->pos());
        spans[i] = LabelSpan{area.left(), std::min(area.left() + area.width(),
                                                   imitation::VisibleRight(placed, i, gap))};
    }
    return spans;
}

void FitLabels(const std::vector<ControlWidget>& controls, int gap) {
    const std::vector<std::optional<LabelSpan>> spans = LabelSpans(controls, gap);
    for (size_t i = 0; i < controls.size(); ++i) {
        if (!spans[i]) {
            continue;
        }
        QWidget* widget = controls[i].widget;
        const QString text = LabelText(widget);
        const int room = std::max(0, spans[i]->right - spans[i]->left);
        QFont font = widget->font();
        int width = TextWidth(font, text);
        int stretch = 100;
        while (width > room && stretch > kNarrowestStretch) {
            // A proportional guess: text 120 wide in room for 100 goes from 100 to 83. Glyph
            // widths need not shrink evenly, so the loop measures again, and stretch - 1 makes
            // sure each pass gets narrower. With no room at all the guess is 0 and the limit ends
            // the loop.
            stretch = std::max(kNarrowestStretch, std::min(stretch - 1, stretch * room / width));
            font.setStretch(stretch);
            width = TextWidth(font, text);
        }
        if (stretch != 100) {
            widget->setFont(font);
        }
    }
}

std::vector<ControlWidget> LayOutControls(
    const DialogTemplate& tmpl, const QFont& font, BaseUnits units,
    const std::function<QWidget*(const ControlTemplate&)>& make) {
    std::vector<ControlWidget> controls;
    for (const ControlTemplate& control : tmpl.controls) {
        // make has to return a widget for every control, as the result is used at once.
        QWidget* widget = make(control);
        widget->setFont(font);
        widget->setGeometry(DialogRect(control.x, control.y, control.cx, control.cy, units));
        controls.push_back({control.kind, widget});
    }
    // Fitting waits until all fonts and rectangles are set, because a label's room can end at a
    // control placed after it.
    FitLabels(controls, DialogUnitsToPixelsX(imitation::kLabelGapUnits, units.x));
    return controls;
}

}  // namespace kestrio::x11
