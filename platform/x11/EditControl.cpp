/*
 * Shows and edits plain text without wrapping lines, painting it in a scroll area. Positions count
 * 16-bit units, whether the text is still the UTF-8 buffer it was set from or the control's own
 * UTF-16 string; At, Mid and Size hide the difference. SetText indexes the line starts, which
 * moving, painting and hit testing rely on. User input that moves goes through MoveCursor; input
 * that edits goes through Replace, which changes the text, updates the index and records the step
 * for Undo. A selection is the range between anchor and cursor, empty when they are equal.
 */
#include "EditControl.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "shell/Text.h"

namespace kestrio::x11 {

namespace {

// Space left of the text, as the other desktop's edit control leaves it.
constexpr int kMargin = 2;

bool IsBreak(QChar c) {
    return c == u'\n' || c == u'\r';
}

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

}  // namespace

// CR LF, a lone CR and a lone LF each count as one break: "a\r\nb\rc" with "\n" becomes "a\nb\nc".
// The LF of a pair is skipped, or the pair would give two breaks.
QString WithLineBreaks(const QString& text, QStringView lineBreak) {
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            if (i + 1 < size && text[i + 1] == u'\n') {
                ++i;
            }
            out += lineBreak;
        } else if (c == u'\n') {
            out += lineBreak;
        } else {
            out += c;
        }
    }
    return out;
}

// Swaps one 16-bit unit for one other, so the length stays the same and positions in the shown
// piece match those in the text. A zero becomes the visible symbol U+2400 and half a surrogate
// pair the replacement character; whole pairs pass unchanged.
QString Displayed(QString piece) {
    const qsizetype size = piece.size();
    QChar* chars = nullptr;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = piece.at(i);
        QChar shown = c;
        if (c.unicode() == 0) {
            shown = QChar(0x2400);
        } else if (c.isHighSurrogate() && i + 1 < size && piece.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        } else if (c.isSurrogate()) {
            shown = QChar(QChar::ReplacementCharacter);
        }
        if (shown != c) {
            if (!chars) {
                chars = piece.data();  // detaches only when something is shown otherwise
            }
            chars[i] = shown;
        }
    }
    return piece;
}

EditControl::EditControl(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    // cursorFlashTime covers one full cycle, shown and hidden, so each phase gets half: 1000 gives
    // 500 ms.
    blink.setInterval(std::max(100, QApplication::cursorFlashTime() / 2));
    QObject::connect(&blink, &QTimer::timeout, this, [this] {
        cursorShown = !cursorShown;
        viewport()->update(CursorRect());
    });
}

EditControl::~EditControl() = default;

// Starts over with a new text: cursor at the start, no undo step, scrolled to the top. source is
// kept because utf8 or text only looks into its buffer. Neither the rule nor onUserEdit is called,
// as this is not the user's edit.
void EditControl::SetText(const SharedText& newText) {
    source = newText;
    utf8 = {};
    utf8Units = 0;
    utf8Ascii = true;
    spots.clear();
    lastSpot = {};
    text = QString();
    lineStarts.assign(1, 0);
    longestLine = 0;
    setWithCrLf = false;
    if (source.encoding() == SharedText::Encoding::Utf8) {
        utf8 = source.Utf8Bytes();
        IndexUtf8();
    } else {
        // A view of the buffer, not a copy; the first edit makes the copy.
        const std::u16string_view units = source.Utf16Units();
        text = QString::fromRawData(reinterpret_cast<const QChar*>(units.data()),
                                    static_cast<qsizetype>(units.size()));
        IndexLines(0);
        // One CR LF anywhere is enough for Replace to insert its line breaks as CR LF.
        setWithCrLf = std::as_const(text).contains(u"\r\n");
    }
    edited = false;
    cursor = anchor = 0;
    goalColumn = -1;
    canUndo = false;
    lastEdit = Edit{};
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

SharedText EditControl::Text() const {
    // Unedited, the text goes back as it came, in its own encoding; after an edit it is UTF-16.
    if (!edited) {
        return source;
    }
    // QString shares its data: the text handed out is the control's own, not a copy, and
    // the next edit leaves it as it is.
    auto kept = std::make_shared<const QString>(text);
    const std::u16string_view units(reinterpret_cast<const char16_t*>(kept->utf16()),
                                    static_cast<size_t>(kept->size()));
    return SharedText::Utf16(std::move(kept), units);
}

// ---- Characters ------------------------------------------------------------------------------

namespace {

// Every this many characters of a UTF-8 text, where it is in the bytes is noted.
constexpr qsizetype kSpotEvery = 256;

// Whether eight bytes hold one equal to `byte`, tested all at once.
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
// The XOR makes a matching byte zero, and subtracting 1 from a zero byte borrows and sets its high
// bit. For '\n', 0x0A gives 0x00, then 0xFF, and the high bit stays; 0x41 gives 0x4B, then 0x4A,
// and nothing stays. ~x drops bytes whose high bit was set before the subtraction. A borrow can
// mark a neighbour too, but only above a real match, so the answer for the whole word holds.
bool HasByte(uint64_t word, unsigned char byte) {
    const uint64_t x = word ^ (kOnes * byte);
    return ((x - kOnes) & ~x & kHighBits) != 0;
}

}  // namespace

// Chooses the storage that Size, At and Mid read. An empty UTF-8 text counts as not shown, and the
// equally empty text serves instead. Replace sets edited only after TakeOwnCopy, which still has
// to see the UTF-8 here.
bool EditControl::ShowsUtf8() const {
    return !utf8.empty() && !edited;
}

qsizetype EditControl::Size() const {
    return ShowsUtf8() ? utf8Units : text.size();
}

// Finds the byte where the character holding a position begins. spots has one entry for every 256
// units, so position 600 starts from spots[2], near unit 512, and decodes fewer than a hundred
// units. A position past the last entry uses that last one.
EditControl::Utf8Spot EditControl::Utf8SpotOf(qsizetype position) const {
    if (utf8Ascii) {
        return {position, static_cast<size_t>(position)};
    }
    // From the nearest spot before, or from the last one found when that is nearer, as
    // painting and moving read on from where they were.
    Utf8Spot spot = spots[std::min(spots.size() - 1, static_cast<size_t>(position / kSpotEvery))];
    if (lastSpot.unit <= position && lastSpot.unit > spot.unit) {
        spot = lastSpot;
    }
    while (spot.byte < utf8.size()) {
        size_t length = 1;
        const qsizetype units = DecodeUtf8(utf8, spot.byte, length) >= 0x10000 ? 2 : 1;
        // Stops at the character that contains the position: for the second half of a surrogate
        // pair the spot's unit is position - 1, which At and Mid check.
        if (spot.unit + units > position) {
            break;
        }
        spot.unit += units;
        spot.byte += length;
    }
    lastSpot = spot;
    return spot;
}

// The position has to be below Size(); callers test that first.
char16_t EditControl::At(qsizetype position) const {
    if (!ShowsUtf8()) {
        return text[position].unicode();
    }
    if (utf8Ascii) {
        return static_cast<char16_t>(utf8[static_cast<size_t>(position)]);
    }
    const Utf8Spot spot = Utf8SpotOf(position);
    size_t length = 1;
    uint32_t c = DecodeUtf8(utf8, spot.byte, length);
    if (c < 0x10000) {
        return static_cast<char16_t>(c);
    }
    c -= 0x10000;
    // Splits a character beyond 0xFFFF into its surrogates: U+1F600 less 0x10000 is 0xF600, which
    // gives 0xD83D for the first position and 0xDE00 for the second.
    return static_cast<char16_t>(position == spot.unit ? 0xD800 + (c >> 10) : 0xDC00 + (c & 0x3FF));
}

QString EditControl::Mid(qsizetype position, qsizetype count) const {
    if (!ShowsUtf8()) {
        // A copy: a piece of the text as set would still point into the buffer it was set
        // from, which goes when another text is set (a selection copied to the clipboard
        // outlives it).
        return QStringView(text).mid(position, count).toString();
    }
    position = std::clamp<qsizetype>(position, 0, utf8Units);
    count = std::clamp<qsizetype>(count, 0, utf8Units - position);
    if (count == 0) {
        return {};
    }
    // In ASCII text a position is also a byte offset, and Latin-1 reads those bytes as the same
    // characters.
    if (utf8Ascii) {
        return QString::fromLatin1(utf8.data() + position, count);
    }
    QString out;
    out.reserve(count);
    Utf8Spot spot = Utf8SpotOf(position);
    while (out.size() < count && spot.byte < utf8.size()) {
        size_t length = 1;
        uint32_t c = DecodeUtf8(utf8, spot.byte, length);
        if (c >= 0x10000) {
            c -= 0x10000;
            // The piece may begin or end inside a surrogate pair. Beginning there, the spot lies
            // one unit before the position and the first half is left out; at the end, the second
            // half is left out once count is reached. The result keeps the length asked for.
            if (spot.unit >= position) {
                out += QChar(static_cast<char16_t>(0xD800 + (c >> 10)));
            }
            if (out.size() < count) {
                out += QChar(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            }
            spot.unit += 2;
        } else {
            out += QChar(static_cast<char16_t>(c));
            spot.unit += 1;
        }
        spot.byte += length;
    }
    return out;
}

// Relies on the empty index SetText leaves. For "aé\r\nb", 6 bytes, it finds 5 units, line starts
// 0 and 4, a longest line of 2 and CR LF breaks.
void EditControl::IndexUtf8() {
    // One pass over the bytes: line starts in 16-bit characters, the longest line, how
    // lines break, and the spots. Line breaks are single bytes in UTF-8, and ASCII bytes
    // are one character each, so most bytes cost a compare or two.
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t size = utf8.size();
    qsizetype unit = 0;
    qsizetype lineStart = 0;
    qsizetype nextSpot = 0;
    size_t i = 0;
    while (i < size) {
        // Eight bytes at once while they are ASCII with no line break and no spot is due
        // among them: the run of most lines.
        if (i + 8 <= size && (utf8Ascii || nextSpot - unit >= 8)) {
            uint64_t word = 0;
            // memcpy reads the eight bytes at any alignment; their order in the word does not
            // matter to the tests.
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & kHighBits) == 0 && !HasByte(word, '\n') && !HasByte(word, '\r')) {
                i += 8;
                unit += 8;
                continue;
            }
        }
        const unsigned char b = bytes[i];
        if (b >= 0x80) {
            if (utf8Ascii) {
                // The spots so far, of the ASCII start, are the positions themselves.
                utf8Ascii = false;
                // If the first character beyond ASCII comes at unit 600, this adds spots for 0,
                // 256 and 512, and the next is due at 768.
                for (qsizetype u = 0; u <= unit; u += kSpotEvery) {
                    spots.push_back({u, static_cast<size_t>(u)});
                }
                nextSpot = spots.back().unit + kSpotEvery;
            }
            size_t length = 1;
            const qsizetype units = DecodeUtf8(utf8, i, length) >= 0x10000 ? 2 : 1;
            // The spot of a position is that of the character holding it.
            while (nextSpot < unit + units) {
                // A surrogate pair at units 511 and 512 gets the spot for 512, stored with unit
                // 511, so that decoding never begins in the middle of a character.
                if (nextSpot >= unit) {
                    spots.push_back({unit, i});
                }
                nextSpot += kSpotEvery;
            }
            unit += units;
            i += length;
            continue;
        }
        if (!utf8Ascii && unit == nextSpot) {
            spots.push_back({unit, i});
            nextSpot += kSpotEvery;
        }
        ++unit;
        ++i;
        if (b != '\n' && b != '\r') {
            continue;
        }
        const qsizetype breakStart = unit - 1;
        if (b == '\r' && i < size && bytes[i] == '\n') {
            setWithCrLf = true;
            // The LF of a pair is passed here and not by the loop's top, so a spot due on it is
            // noted here. Utf8SpotOf finds spots by index, and one left out would shift all later
            // ones.
            if (!utf8Ascii && unit == nextSpot) {
                spots.push_back({unit, i});
                nextSpot += kSpotEvery;
            }
            ++unit;
            ++i;
        }
        longestLine = std::max(longestLine, breakStart - lineStart);
        lineStart = unit;
        lineStarts.push_back(lineStart);
    }
    // The last line has no break to close it, so it is measured here.
    longestLine = std::max(longestLine, unit - lineStart);
    utf8Units = unit;
    if (!utf8Ascii && spots.empty()) {
        spots.push_back({0, 0});
    }
}

// Has to run before edited is set, while ShowsUtf8 still tells which storage holds the text. The
// string gets the size IndexUtf8 counted, and the same decoding fills it. As positions are 16-bit
// units in both forms, lineStarts, cursor and anchor stay valid.
void EditControl::TakeOwnCopy() {
    if (!ShowsUtf8()) {
        // A view of the buffer as set becomes the control's own text at its first change.
        text.detach();
        return;
    }
    QString own(utf8Units, Qt::Uninitialized);
    QChar* out = own.data();
    qsizetype o = 0;
    for (size_t i = 0; i < utf8.size();) {
        size_t length = 1;
        uint32_t c = DecodeUtf8(utf8, i, length);
        if (c >= 0x10000) {
            c -= 0x10000;
            out[o++] = QChar(static_cast<char16_t>(0xD800 + (c >> 10)));
            out[o++] = QChar(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out[o++] = QChar(static_cast<char16_t>(c));
        }
        i += length;
    }
    text = std::move(own);
}

// ---- Lines -----------------------------------------------------------------------------------

void EditControl::IndexLines(qsizetype from) {
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    // Carries on from the last line start known, which SetText has put in place.
    qsizetype lineStart = lineStarts.back();
    for (qsizetype i = from; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c != u'\n' && c != u'\r') {
            continue;
        }
        const qsizetype breakStart = i;
        if (c == u'\r' && i + 1 < size && chars[i + 1] == u'\n') {
            ++i;
        }
        longestLine = std::max(longestLine, breakStart - lineStart);
        lineStart = i + 1;
        lineStarts.push_back(lineStart);
    }
    longestLine = std::max(longestLine, size - lineStart);
}

qsizetype EditControl::LineEnd(qsizetype line) const {
    if (line + 1 >= LineCount()) {
        return Size();
    }
    const qsizetype next = LineStart(line + 1);
    if (next >= 2 && At(next - 1) == u'\n' && At(next - 2) == u'\r') {
        return next - 2;
    }
    return next - 1;
}

qsizetype EditControl::LineOf(qsizetype position) const {
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), position);
    return static_cast<qsizetype>(after - lineStarts.begin()) - 1;
}

int EditControl::LineHeight() const {
    // Used as a divisor, so never 0.
    return std::max(1, fontMetrics().height());
}

int EditControl::VisibleLines() const {
    // Counts whole lines only; one cut off at the bottom does not count as visible, and the cursor
    // moving there scrolls it up.
    return std::max(1, viewport()->height() / LineHeight());
}

qsizetype EditControl::FirstColumn() const {
    return horizontalScrollBar()->value();
}

// The vertical bar counts lines, the horizontal one characters. With 100 lines and 20 visible the
// vertical range is 0 to 80; with a longest line of 120 and 80 columns the horizontal one is 0 to
// 41. Depends on the line index, the font and the viewport's size, so it runs again after each of
// them changes.
void EditControl::UpdateScrollBars() {
    const int lines = VisibleLines();
    verticalScrollBar()->setRange(0, static_cast<int>(std::max<qsizetype>(0, LineCount() - lines)));
    verticalScrollBar()->setPageStep(lines);
    const int columns = std::max(
        1, (viewport()->width() - kMargin) / std::max(1, fontMetrics().averageCharWidth()));
    // The last columns of the longest line can be scrolled to the left edge's neighbourhood.
    const qsizetype widest = std::min<qsizetype>(longestLine, std::numeric_limits<int>::max() - 1);
    horizontalScrollBar()->setRange(0,
                                    static_cast<int>(std::max<qsizetype>(0, widest - columns + 1)));
    horizontalScrollBar()->setPageStep(columns);
}

// Lays out only the part of the line from the first visible column on, so a very long line costs
// no more than the width of the view. Positions in the layout therefore count from that column,
// and the callers add or subtract it. The column is limited to the line's length, as a short line
// may end left of the view.
void EditControl::LayOut(QTextLayout& layout, qsizetype line) const {
    const qsizetype start = LineStart(line);
    const qsizetype length = LineEnd(line) - start;
    const qsizetype first = std::min(FirstColumn(), length);
    // No character is narrower than a pixel: this is more than the screen can show.
    const qsizetype shown = std::min<qsizetype>(length - first, viewport()->width() + 8);
    layout.setText(Displayed(Mid(start + first, shown)));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(fontMetrics().horizontalAdvance(u' ') * 8);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine row = layout.createLine();
    if (row.isValid()) {
        row.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

qsizetype EditControl::PositionAt(QPoint point) const {
    // A point above the view counts as its first line; one below gives a later line, up to the
    // last, so dragging below the view scrolls when MoveCursor follows.
    const qsizetype line = std::clamp<qsizetype>(
        verticalScrollBar()->value() + std::max(0, point.y()) / LineHeight(), 0, LineCount() - 1);
    QTextLayout layout;
    LayOut(layout, line);
    const qsizetype start = LineStart(line);
    const qsizetype first = std::min(FirstColumn(), LineEnd(line) - start);
    qsizetype column = first;
    if (layout.lineCount() > 0) {
        column += layout.lineAt(0).xToCursor(point.x() - kMargin);
    }
    return std::min(start + column, LineEnd(line));
}

QRect EditControl::CursorRect() const {
    const qsizetype line = LineOf(cursor);
    const int y = static_cast<int>(line - verticalScrollBar()->value()) * LineHeight();
    QTextLayout layout;
    LayOut(layout, line);
    const qsizetype column = cursor - LineStart(line) - FirstColumn();
    int x = kMargin;
    if (column < 0) {
        // The cursor is scrolled off to the left; an x outside the view keeps it from showing.
        x = -10;
    } else if (layout.lineCount() > 0) {
        x += static_cast<int>(layout.lineAt(0).cursorToX(static_cast<int>(column)));
    }
    return QRect(x - 1, y, 3, LineHeight());
}

// ---- Painting and scrolling ------------------------------------------------------------------

void EditControl::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = LineHeight();
    const qsizetype first = verticalScrollBar()->value();
    // Only lines touched by the area to repaint are drawn: at a line height of 16, an area from y
    // 32 to 63 takes the third and fourth visible lines.
    const qsizetype last = std::min(LineCount() - 1, first + event->rect().bottom() / height);
    // The selection shows only while the control has the focus.
    const bool selection = hasFocus() && anchor != cursor;
    for (qsizetype line = first + std::max(0, event->rect().top()) / height; line <= last; ++line) {
        QTextLayout layout;
        LayOut(layout, line);
        const qsizetype start =
            LineStart(line) + std::min(FirstColumn(), LineEnd(line) - LineStart(line));
        const QPointF at(kMargin, static_cast<qreal>((line - first) * height));
        QList<QTextLayout::FormatRange> ranges;
        if (selection) {
            // The selection is cut to the piece laid out: with start at 100 and a selection from
            // 90 to 105, the first 5 units are marked. A selection over several lines is marked
            // line by line this way.
            const qsizetype from = std::max(SelectionStart() - start, qsizetype{0});
            const qsizetype to = std::min(SelectionEnd() - start, layout.text().size());
            if (to > from) {
                QTextLayout::FormatRange range;
                range.start = static_cast<int>(from);
                range.length = static_cast<int>(to - from);
                range.format.setBackground(palette().brush(QPalette::Highlight));
                range.format.setForeground(palette().brush(QPalette::HighlightedText));
                ranges.append(range);
            }
        }
        layout.draw(&painter, at, ranges);
        // A cursor before start lies left of the view and is not drawn.
        if (hasFocus() && cursorShown && LineOf(cursor) == line && cursor >= start) {
            layout.drawCursor(&painter, at, static_cast<int>(cursor - start), 1);
        }
    }
}

void EditControl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void EditControl::scrollContentsBy(int, int) {
    // The bars count lines and characters, not pixels, so the painted picture cannot simply be
    // shifted by the change.
    viewport()->update();
}

// Scrolls vertically by as few lines as needed, but sideways in larger jumps, so that typing along
// a long line does not scroll at each key. With 80 columns, a cursor at column 50 left of the view
// sets the first column to 30, and one at 200 beyond the right edge sets it to 140.
void EditControl::EnsureCursorVisible() {
    const qsizetype line = LineOf(cursor);
    QScrollBar* vertical = verticalScrollBar();
    if (line < vertical->value()) {
        vertical->setValue(static_cast<int>(line));
    } else if (line >= vertical->value() + VisibleLines()) {
        vertical->setValue(static_cast<int>(line - VisibleLines() + 1));
    }
    QScrollBar* horizontal = horizontalScrollBar();
    const qsizetype column = cursor - LineStart(line);
    const int columns = horizontal->pageStep();
    if (column < horizontal->value()) {
        horizontal->setValue(static_cast<int>(std::max<qsizetype>(0, column - columns / 4)));
    } else if (CursorRect().right() > viewport()->width()) {
        // The bar's maximum was reckoned from the average character width. Wide characters can put
        // the cursor beyond what that allows, and setValue would cut the value off.
        if (horizontal->maximum() < column) {
            horizontal->setMaximum(static_cast<int>(column));
        }
        horizontal->setValue(static_cast<int>(std::max<qsizetype>(0, column - columns * 3 / 4)));
    }
}

void EditControl::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The cursor shows at once, with a full phase before it blinks.
    cursorShown = true;
    blink.start();
    viewport()->update();
}

void EditControl::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink.stop();
    cursorShown = false;
    viewport()->update();
}

bool EditControl::event(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // Line height and column width come from the font, so the ranges change with it.
        UpdateScrollBars();
    }
    return QAbstractScrollArea::event(event);
}

// ---- Moving ----------------------------------------------------------------------------------

qsizetype EditControl::NextPosition(qsizetype position) const {
    // A CR LF pair and a surrogate pair are each one step, so that moving or deleting does not
    // split them: in "a\r\nb" the step from 1 leads to 3.
    if (position >= Size()) {
        return Size();
    }
    if (At(position) == u'\r' && position + 1 < Size() && At(position + 1) == u'\n') {
        return position + 2;
    }
    if (QChar(At(position)).isHighSurrogate() && position + 1 < Size() &&
        QChar(At(position + 1)).isLowSurrogate()) {
        return position + 2;
    }
    return position + 1;
}

qsizetype EditControl::PreviousPosition(qsizetype position) const {
    if (position <= 0) {
        return 0;
    }
    // The same pairs as in NextPosition, taken backwards: from 3 in "a\r\nb" back to 1.
    if (position >= 2 && At(position - 1) == u'\n' && At(position - 2) == u'\r') {
        return position - 2;
    }
    if (position >= 2 && QChar(At(position - 1)).isLowSurrogate() &&
        QChar(At(position - 2)).isHighSurrogate()) {
        return position - 2;
    }
    return position - 1;
}

// Goes past the rest of the word and the blanks or punctuation behind it, to the start of the next
// word: in "foo, bar" from 0 to 5. A line break stops it, and is crossed alone when the position
// is right before one.
qsizetype EditControl::WordEnd(qsizetype position) const {
    const qsizetype size = Size();
    if (position < size && IsBreak(At(position))) {
        return NextPosition(position);
    }
    while (position < size && IsWordChar(At(position))) {
        ++position;
    }
    while (position < size && !IsWordChar(At(position)) && !IsBreak(At(position))) {
        ++position;
    }
    return position;
}

// Goes back over blanks and punctuation, then over the word before them: in "foo, bar" from 5 to
// 0. A break right before the position is crossed alone.
qsizetype EditControl::WordStart(qsizetype position) const {
    if (position > 0 && IsBreak(At(position - 1))) {
        return PreviousPosition(position);
    }
    while (position > 0 && !IsWordChar(At(position - 1)) && !IsBreak(At(position - 1))) {
        --position;
    }
    while (position > 0 && IsWordChar(At(position - 1))) {
        --position;
    }
    return position;
}

// Without select the anchor follows and the selection is gone; with it the anchor stays. The
// blinking starts afresh, so the cursor is visible while it moves. goalColumn is left to the
// callers, since vertical moves keep it and others reset it.
void EditControl::MoveCursor(qsizetype position, bool select) {
    cursor = std::clamp<qsizetype>(position, 0, Size());
    if (!select) {
        anchor = cursor;
    }
    cursorShown = true;
    if (hasFocus()) {
        blink.start();
    }
    EnsureCursorVisible();
    viewport()->update();
}

// ---- Editing ---------------------------------------------------------------------------------

bool EditControl::Replace(qsizetype start, qsizetype end, const QString& inserted, bool typing) {
    // Needs start <= end, both within the text. Inserted breaks take the form the text was set
    // with, whatever form a paste brings.
    const QStringView lineBreak = setWithCrLf ? QStringView(u"\r\n") : QStringView(u"\n");
    const QString added = WithLineBreaks(inserted, lineBreak);
    if (rule) {
        // The rule gets a function, not the text, so the whole changed text is put together only
        // if the rule asks for it. It is asked before anything changes, and a refusal leaves text,
        // cursor and undo step as they were.
        auto changed = [&] {
            const QString whole = Mid(0, start) + added + Mid(end, Size() - end);
            return std::u16string(reinterpret_cast<const char16_t*>(whole.utf16()),
                                  static_cast<size_t>(whole.size()));
        };
        if (!rule(changed)) {
            if (onRefused) {
                onRefused();
            }
            return false;
        }
    }
    if (!edited) {
        // The first edit makes the text the control's own; nothing else of it changes.
        TakeOwnCopy();
        edited = true;
    }
    // Typing on right behind the last insertion extends the same undo step: "a" typed at 5 and "b"
    // at 6 become one step inserting "ab" at 5. A cursor move, a paste or a deletion in between
    // starts a new step.
    if (typing && lastWasTyping && canUndo && start == end &&
        lastEdit.position + lastEdit.inserted.size() == start) {
        lastEdit.inserted += added;
    } else {
        // The removed piece is read here, before the text changes.
        lastEdit = Edit{start, Mid(start, end - start), added};
    }
    canUndo = true;
    lastWasTyping = typing;

    // Only the lines the change touches are indexed again; the later ones move along.
    const qsizetype firstLine = LineOf(start);
    const qsizetype lastLine = LineOf(end);
    // How far everything after the change moves: 1 unit in place of 3 gives -2. The two lines
    // above are looked up in the old index, so they have to come before the change as well.
    const qsizetype delta = added.size() - (end - start);
    text.replace(start, end - start, added);
    std::vector<qsizetype> fresh;
    const qsizetype scanEnd = start + added.size();
    for (qsizetype i = LineStart(firstLine); i < scanEnd; ++i) {
        if (At(i) == u'\r' && i + 1 < Size() && At(i + 1) == u'\n') {
            ++i;
            fresh.push_back(i + 1);
        } else if (IsBreak(At(i))) {
            fresh.push_back(i + 1);
        }
    }
    // Drops the line starts inside the replaced range, moves the later ones and puts the new ones
    // between. In "ab\ncd\nef", with starts 0, 3 and 6, replacing 1 to 4 by "x" gives "axd\nef": 3
    // is dropped, 6 becomes 4, and no new start is added.
    lineStarts.erase(lineStarts.begin() + firstLine + 1, lineStarts.begin() + lastLine + 1);
    for (auto it = lineStarts.begin() + firstLine + 1; it != lineStarts.end(); ++it) {
        *it += delta;
    }
    lineStarts.insert(lineStarts.begin() + firstLine + 1, fresh.begin(), fresh.end());
    // Measured over all lines, because the change may have shortened the longest one. LineEnd
    // looks at two characters at most, so the cost goes with the number of lines, not with their
    // length.
    longestLine = 0;
    for (qsizetype line = 0; line < LineCount(); ++line) {
        longestLine = std::max(longestLine, LineEnd(line) - LineStart(line));
    }

    goalColumn = -1;
    // The ranges have to fit the new text before MoveCursor scrolls within them.
    UpdateScrollBars();
    MoveCursor(start + added.size(), false);
    // Comes after text, index and cursor agree again, so the receiver can read the new text.
    if (onUserEdit) {
        onUserEdit();
    }
    return true;
}

void EditControl::InsertTyped(const QString& inserted, bool typing) {
    Replace(SelectionStart(), SelectionEnd(), inserted, typing);
}

void EditControl::DeleteSelectionOr(qsizetype start, qsizetype end) {
    // A selection takes the place of the range given. An empty range, such as Backspace at the
    // very start, does nothing and leaves the undo step alone.
    if (anchor != cursor) {
        Replace(SelectionStart(), SelectionEnd(), QString(), false);
    } else if (start != end) {
        Replace(start, end, QString(), false);
    }
}

void EditControl::Undo() {
    if (!canUndo) {
        return;
    }
    // Undoing twice brings the change back, as on the other desktop.
    const Edit undone = lastEdit;
    lastWasTyping = false;
    // Replace records a step of its own, which is why a copy of the last one is used. If the rule
    // refuses, the old step stays and can be undone later.
    if (!Replace(undone.position, undone.position + undone.inserted.size(), undone.removed,
                 false)) {
        return;
    }
    // The step is stored the other way round: after undoing "x" typed over "abc" at 4, it says
    // that "abc" was inserted and "x" removed, so the next Undo puts "x" back.
    lastEdit = Edit{undone.position, undone.inserted, undone.removed};
    // Replace left the cursor behind the restored text; the anchor at its start selects it.
    anchor = undone.position;
    viewport()->update();
}

void EditControl::CopySelection() const {
    // Without a selection the clipboard keeps what it has.
    if (anchor != cursor) {
        QApplication::clipboard()->setText(
            Mid(SelectionStart(), SelectionEnd() - SelectionStart()));
    }
}

// ---- Keys and mouse --------------------------------------------------------------------------

void EditControl::keyPressEvent(QKeyEvent* event) {
    const qsizetype line = LineOf(cursor);
    const qsizetype column = cursor - LineStart(line);
    auto toLine = [&](qsizetype target, bool select) {
        target = std::clamp<qsizetype>(target, 0, LineCount() - 1);
        // The goal is the column the vertical moves began in: going down from column 30 across a
        // line of 5 characters stops at 5, then returns to 30 on a longer line.
        const qsizetype goal = goalColumn >= 0 ? goalColumn : column;
        const qsizetype length = LineEnd(target) - LineStart(target);
        qsizetype position = LineStart(target) + std::min(goal, length);
        // A column between the halves of a character outside the basic plane means the
        // character: typing there would split it.
        if (position > LineStart(target) && position < Size() &&
            QChar(At(position)).isLowSurrogate() && QChar(At(position - 1)).isHighSurrogate()) {
            --position;
        }
        MoveCursor(position, select);
        goalColumn = goal;
    };
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        std::function<void(bool)> go;
    };
    // Each entry pairs a plain move with its selecting form; the flag passed to go tells which one
    // was pressed.
    const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar,
         [&](bool s) {
             // Without Shift, a selection collapses to its end instead of moving one character on.
             MoveCursor(!s && anchor != cursor ? SelectionEnd() : NextPosition(cursor), s);
         }},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
         [&](bool s) {
             MoveCursor(!s && anchor != cursor ? SelectionStart() : PreviousPosition(cursor), s);
         }},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord,
         [&](bool s) { MoveCursor(WordEnd(cursor), s); }},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord,
         [&](bool s) { MoveCursor(WordStart(cursor), s); }},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine,
         [&](bool s) { toLine(line + 1, s); }},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine,
         [&](bool s) { toLine(line - 1, s); }},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage,
         [&](bool s) { toLine(line + VisibleLines(), s); }},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage,
         [&](bool s) { toLine(line - VisibleLines(), s); }},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine,
         [&](bool s) { MoveCursor(LineStart(line), s); }},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine,
         [&](bool s) { MoveCursor(LineEnd(line), s); }},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
         [&](bool s) { MoveCursor(0, s); }},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument,
         [&](bool s) { MoveCursor(Size(), s); }},
    };
    for (const Move& move : moves) {
        const bool select = event->matches(move.select);
        if (select || event->matches(move.move)) {
            const bool vertical = move.move == QKeySequence::MoveToNextLine ||
                                  move.move == QKeySequence::MoveToPreviousLine ||
                                  move.move == QKeySequence::MoveToNextPage ||
                                  move.move == QKeySequence::MoveToPreviousPage;
            // A sideways move sets a new column, so the goal of earlier vertical moves is dropped.
            if (!vertical) {
                goalColumn = -1;
            }
            move.go(select);
            lastWasTyping = false;
            return;
        }
    }
    if (event->matches(QKeySequence::SelectAll)) {
        anchor = 0;
        MoveCursor(Size(), true);
    } else if (event->matches(QKeySequence::Copy)) {
        CopySelection();
    } else if (event->matches(QKeySequence::Cut)) {
        CopySelection();
        // The empty range makes Cut do nothing when nothing is selected.
        DeleteSelectionOr(cursor, cursor);
    } else if (event->matches(QKeySequence::Paste)) {
        const QString pasted = QApplication::clipboard()->text();
        // An empty insertion would still delete the selection, so a clipboard without text is
        // passed over.
        if (!pasted.isEmpty()) {
            InsertTyped(pasted, false);
        }
    } else if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        // Redo is the same call, since Undo turns its step around each time.
        Undo();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        DeleteSelectionOr(WordStart(cursor), cursor);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        DeleteSelectionOr(cursor, WordEnd(cursor));
    } else if (event->key() == Qt::Key_Backspace) {
        DeleteSelectionOr(PreviousPosition(cursor), cursor);
    } else if (event->matches(QKeySequence::Delete)) {
        DeleteSelectionOr(cursor, NextPosition(cursor));
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Replace turns this into the text's own form of break. As it does not count as typing,
        // Return is an undo step of its own.
        InsertTyped(QStringLiteral("\n"), false);
    } else if (const QString typed = event->text();
               !typed.isEmpty() && !(event->modifiers() & Qt::ControlModifier) &&
               // By characters, not 16-bit halves: an emoji typed is printable too.
               std::ranges::all_of(typed.toUcs4(),
                                   [](char32_t c) { return QChar::isPrint(c) || c == U'\t'; })) {
        InsertTyped(typed, true);
    } else {
        // Escape and the other keys go to the window.
        event->ignore();
    }
}

void EditControl::inputMethodEvent(QInputMethodEvent* event) {
    // Only finished text is taken; a composition still in progress is not shown in the control. It
    // counts as typing, so commits in a row join into one undo step.
    if (!event->commitString().isEmpty()) {
        InsertTyped(event->commitString(), true);
    }
    event->accept();
}

QVariant EditControl::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            return CursorRect();
        case Qt::ImCursorPosition:
            // Counted from the start of the cursor's line, not from the start of the text.
            return static_cast<int>(cursor - LineStart(LineOf(cursor)));
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void EditControl::mousePressEvent(QMouseEvent* event) {
    QClipboard* clipboard = QApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
        // The desktop's primary selection is pasted where the middle button is pressed.
        const QString selected = clipboard->text(QClipboard::Selection);
        if (!selected.isEmpty()) {
            // Moving first drops the selection, so the paste inserts at the pointer and replaces
            // nothing.
            MoveCursor(PositionAt(event->position().toPoint()), false);
            InsertTyped(selected, false);
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Marks a drag that began with a left press here; mouseMoveEvent extends the selection only
    // while this is set.
    selecting = true;
    goalColumn = -1;
    lastWasTyping = false;
    // With Shift the anchor stays, and the click extends the selection.
    MoveCursor(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void EditControl::mouseMoveEvent(QMouseEvent* event) {
    if (selecting && (event->buttons() & Qt::LeftButton)) {
        MoveCursor(PositionAt(event->position().toPoint()), true);
    }
}

void EditControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        selecting = false;
        // Offered once the button is released, not at each step of the drag.
        OfferSelection();
    }
}

void EditControl::OfferSelection() const {
    // What the mouse selected becomes the desktop's primary selection.
    QClipboard* clipboard = QApplication::clipboard();
    if (anchor != cursor && clipboard->supportsSelection()) {
        clipboard->setText(Mid(SelectionStart(), SelectionEnd() - SelectionStart()),
                           QClipboard::Selection);
    }
}

void EditControl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Selects the letters, digits and underscores on both sides of the pointer: in "foo bar" a
    // double click at 5 selects 4 to 7. Unlike WordEnd it leaves the blanks behind the word out.
    // Away from a word, start and end are equal and only the cursor moves.
    const qsizetype at = PositionAt(event->position().toPoint());
    qsizetype start = at;
    while (start > 0 && IsWordChar(At(start - 1))) {
        --start;
    }
    qsizetype end = at;
    while (end < Size() && IsWordChar(At(end))) {
        ++end;
    }
    anchor = start;
    cursor = end;
    // The anchor is already at the word's start, so select has to be true to keep it.
    MoveCursor(end, true);
    OfferSelection();
}

}  // namespace kestrio::x11
