// The multi-line edit control: a plain text box that lays out only what is on screen, so
// that a text of many megabytes is shown, scrolled and edited without pausing the program.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/SharedText.h"

class QTextLayout;

namespace kestrio::x11 {

// Every line break of the text ("\r\n", a lone "\r" or "\n") written as `lineBreak`.
QString WithLineBreaks(const QString& text, QStringView lineBreak);

// The text is kept once, as it was set: the control indexes the buffer it is given (UTF-8 or
// UTF-16) and makes a text of its own only when the user first edits it. An unedited text
// reads back as the same buffer, and an edit changes only what the user changed: every
// other character, line break and escaped byte stays as it was. Line breaks of any kind
// (CR LF, a lone CR or LF) end a line; new lines are written in the style of the text that
// was set ("\r\n" when it had any, "\n" otherwise). Bytes that were not UTF-8 (escaped as
// U+DC80..U+DCFF) and other lone surrogates are drawn as U+FFFD, NUL as U+2400, without
// changing the text. The text does not wrap: long lines scroll sideways, by characters.
class EditControl : public QAbstractScrollArea {
public:
    explicit EditControl(QWidget* parent);
    ~EditControl() override;

    void SetText(const SharedText& text);
    SharedText Text() const;
    // Called after each change the user makes, never for SetText.
    void SetOnUserEdit(std::function<void()> callback) { onUserEdit = std::move(callback); }
    // A rule every change the user makes must keep, given a way to make the text the change
    // would leave; a change it refuses is not made, and the refusal is called instead.
    using Rule = std::function<bool(const std::function<std::u16string()>& changed)>;
    void SetRule(Rule newRule) { rule = std::move(newRule); }
    void SetOnRefused(std::function<void()> callback) { onRefused = std::move(callback); }

    // The text's lines, and the one holding a position; for tests and painting.
    qsizetype LineCount() const { return static_cast<qsizetype>(lineStarts.size()); }
    qsizetype LineOf(qsizetype position) const;
    qsizetype CursorPosition() const { return cursor; }
    qsizetype SelectionStart() const { return std::min(anchor, cursor); }
    qsizetype SelectionEnd() const { return std::max(anchor, cursor); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;

private:
    struct Edit {
        qsizetype position = 0;
        QString removed;
        QString inserted;
    };

    // The text's 16-bit characters, wherever they are kept: positions count them.
    qsizetype Size() const;
    char16_t At(qsizetype position) const;
    QString Mid(qsizetype position, qsizetype count) const;
    // The UTF-8 text as set: where its character at a position starts.
    struct Utf8Spot {
        qsizetype unit = 0;  // the first 16-bit character of the character at `byte`
        size_t byte = 0;
    };
    Utf8Spot Utf8SpotOf(qsizetype position) const;
    bool ShowsUtf8() const;
    // Reads the UTF-8 text once: its lines, its length, and the spots to find positions by.
    void IndexUtf8();
    // The user's first edit: the text becomes one of the control's own.
    void TakeOwnCopy();

    qsizetype LineStart(qsizetype line) const { return lineStarts[static_cast<size_t>(line)]; }
    qsizetype LineEnd(qsizetype line) const;
    // Finds the line starts from `from` on and appends them.
    void IndexLines(qsizetype from);
    void UpdateScrollBars();
    int LineHeight() const;
    int VisibleLines() const;
    qsizetype FirstColumn() const;
    // The part of a line that can show on screen, laid out from the first visible column.
    void LayOut(QTextLayout& layout, qsizetype line) const;
    qsizetype PositionAt(QPoint point) const;
    QRect CursorRect() const;

    void MoveCursor(qsizetype position, bool select);
    void EnsureCursorVisible();
    qsizetype NextPosition(qsizetype position) const;
    qsizetype PreviousPosition(qsizetype position) const;
    qsizetype WordStart(qsizetype position) const;
    qsizetype WordEnd(qsizetype position) const;

    // The user's edits: the selection, or the range given, replaced by `inserted`; false
    // when the rule refused it.
    bool Replace(qsizetype start, qsizetype end, const QString& inserted, bool typing);
    void InsertTyped(const QString& inserted, bool typing);
    void DeleteSelectionOr(qsizetype start, qsizetype end);
    void Undo();
    void CopySelection() const;
    void OfferSelection() const;

    // The text as set, shared with whoever gave it.
    SharedText source;
    // While the UTF-8 text as set is shown: its bytes, its length in 16-bit characters,
    // whether it is ASCII only (a position is then a byte), and otherwise the spot of every
    // kSpotEvery-th character, with the last spot found to read on from.
    std::string_view utf8;
    qsizetype utf8Units = 0;
    bool utf8Ascii = true;
    std::vector<Utf8Spot> spots;
    mutable Utf8Spot lastSpot;
    // Otherwise the text: a view of the UTF-16 text as set until the first edit, then the
    // control's own.
    QString text;
    std::vector<qsizetype> lineStarts{0};
    qsizetype longestLine = 0;
    bool setWithCrLf = false;
    bool edited = false;
    qsizetype cursor = 0;
    qsizetype anchor = 0;
    qsizetype goalColumn = -1;  // kept while moving up and down
    bool selecting = false;
    bool cursorShown = false;
    QTimer blink;
    Edit lastEdit;
    bool canUndo = false;
    bool lastWasTyping = false;
    std::function<void()> onUserEdit;
    Rule rule;
    std::function<void()> onRefused;
};

// The characters of a piece of the text as they are drawn: a lone surrogate (an escaped
// byte among them) as U+FFFD, NUL as U+2400, one for one, so positions stay the same.
QString Displayed(QString piece);

}  // namespace kestrio::x11
