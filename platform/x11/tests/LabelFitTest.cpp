// Every label of the program's windows and dialogs is whole and readable in the font this
// desktop draws it in, on Qt's offscreen platform: each template is laid out as the backend
// lays it out, and each label's text, measured in its widget's own font, fits the part of
// its box where the widget draws text and that no other control covers; every character of
// it has a glyph in some font.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DialogLayout.h"
#include "X11Desktop.h"
#include "imitation/LabelRoom.h"

namespace kestrio::x11 {
namespace {

void EnsureApplication() {
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        static int argc = 1;
        static char name[] = "label_fit_test";
        static char* argv[] = {name, nullptr};
        // Never destroyed: at exit Qt's own statics may already be gone.
        new QApplication(argc, argv);
    }
}

// The characters of a text that no font has a glyph for (drawn as empty boxes).
QString WithoutGlyphs(const QString& text, const QFont& font) {
    QString missing;
    for (const char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        QTextLayout layout(character, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QList<quint32> glyphs = run.glyphIndexes();
            if (std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end()) {
                missing += character;
            }
        }
    }
    return missing;
}

TEST(LabelFit, EveryLabelIsWholeAndEveryCharacterHasAGlyph) {
    EnsureApplication();
    for (const DialogTemplate* tmpl :
         {&kMainDialogTemplate, &kSettingsDialogTemplate, &kListDialogTemplate}) {
        SCOPED_TRACE(tmpl->id);
        QWidget client;
        const QFont font = DialogFont(*tmpl);
        const BaseUnits units = BaseUnitsOf(font);
        const std::vector<ControlWidget> controls =
            LayOutControls(*tmpl, font, units, [&](const ControlTemplate& control) {
                const QString text = QString::fromUtf16(control.text.data(), control.text.size());
                QWidget* label = NewLabelWidget(control.kind, text, &client);
                return label ? label : new QWidget(&client);
            });

        const int gap = DialogUnitsToPixelsX(imitation::kLabelGapUnits, units.x);
        const std::vector<std::optional<LabelSpan>> spans = LabelSpans(controls, gap);
        for (size_t i = 0; i < controls.size(); ++i) {
            const auto [kind, widget] = controls[i];
            if (!spans[i]) {
                continue;
            }
            const QString text = LabelText(widget);
            ASSERT_EQ(text.toStdU16String(), tmpl->controls[i].text);
            const double width = QFontMetricsF(widget->font()).horizontalAdvance(text);
            ASSERT_GT(width, 0.0);
            EXPECT_LE(std::ceil(width), spans[i]->right - spans[i]->left)
                << "\"" << text.toStdString() << "\" in " << widget->font().family().toStdString()
                << " at " << widget->font().pixelSize() << " px";
            if (kind != ControlKind::GroupBox) {
                EXPECT_LE(QFontMetrics(widget->font()).height(), widget->height())
                    << "\"" << text.toStdString() << "\" is taller than its box";
            }
            EXPECT_EQ(WithoutGlyphs(text, widget->font()).toStdString(), "")
                << "\"" << text.toStdString() << "\" has characters no installed font draws";
        }
    }
}

}  // namespace
}  // namespace kestrio::x11
