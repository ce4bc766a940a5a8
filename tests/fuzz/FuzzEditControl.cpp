// The main window's edit control (on Qt's offscreen platform) over any text a program may have
// copied, driven by keys, input-method commits, clicks, painting and resizing. Besides crashes
// it checks what each step may change: a move changes no text and keeps the caret between
// characters; an edit changes only the selection or the characters next to the caret, and the
// rest of the text, bytes that are no valid UTF-8 and line breaks included, stays as it was.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "EditControl.h"
#include "FuzzCheck.h"
#include "shell/Text.h"

using namespace kestrio;
using kestrio::fuzz::Check;
using namespace kestrio::x11;

namespace {

struct Key {
    int key;
    Qt::KeyboardModifiers modifiers;
};

// Caret moves, each also with Shift.
constexpr Key kMoves[] = {
    {Qt::Key_Right, Qt::NoModifier},      {Qt::Key_Left, Qt::NoModifier},
    {Qt::Key_Right, Qt::ControlModifier}, {Qt::Key_Left, Qt::ControlModifier},
    {Qt::Key_Down, Qt::NoModifier},       {Qt::Key_Up, Qt::NoModifier},
    {Qt::Key_PageDown, Qt::NoModifier},   {Qt::Key_PageUp, Qt::NoModifier},
    {Qt::Key_Home, Qt::NoModifier},       {Qt::Key_End, Qt::NoModifier},
    {Qt::Key_Home, Qt::ControlModifier},  {Qt::Key_End, Qt::ControlModifier},
};

const std::u16string kTyped[] = {u"a", u"\u00E9", u"\U0001F600", u"\t", u" ", u"\u05D0", u"xy"};

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

class Session {
public:
    Session(EditControl& edit, SharedText set) : edit(edit) { Reset(std::move(set)); }

    void Step(uint8_t op) {
        const uint8_t kind = op % 32;
        const bool shift = op & 0x80;
        const uint8_t param = op >> 5;
        const qsizetype s = edit.SelectionStart();
        const qsizetype e = edit.SelectionEnd();
        const qsizetype caret = edit.CursorPosition();
        if (kind < std::size(kMoves)) {
            Press(kMoves[kind].key,
                  kMoves[kind].modifiers | (shift ? Qt::ShiftModifier : Qt::NoModifier));
            Same(caret);
            return;
        }
        switch (kind) {
            case 12:
                Press(Qt::Key_Backspace, Qt::NoModifier);
                Removed(s, e, caret, true);
                break;
            case 13:
                Press(Qt::Key_Delete, Qt::NoModifier);
                Removed(s, e, caret, false);
                break;
            case 14:
                Press(Qt::Key_Backspace, Qt::ControlModifier);
                Removed(s, e, caret, true);
                break;
            case 15:
                Press(Qt::Key_Delete, Qt::ControlModifier);
                Removed(s, e, caret, false);
                break;
            case 16:
                Press(Qt::Key_Return, Qt::NoModifier);
                Inserted(s, e, crlf ? u"\r\n" : u"\n");
                break;
            case 17:
            case 18: {
                const std::u16string& typed = kTyped[param % std::size(kTyped)];
                const QString q = QString::fromStdU16String(typed);
                if (kind == 17) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, q);
                    QApplication::sendEvent(&edit, &press);
                } else {
                    QInputMethodEvent commit;
                    commit.setCommitString(q);
                    QApplication::sendEvent(&edit, &commit);
                }
                Inserted(s, e, typed);
                break;
            }
            case 19:
                Press(Qt::Key_Z, Qt::ControlModifier);
                Read();
                // Undo gives back a text the control held before.
                Check(seen.count(text) == 1);
                break;
            case 20:
                Press(Qt::Key_A, Qt::ControlModifier);
                Same();
                Check(edit.SelectionStart() == 0 && edit.SelectionEnd() == Size());
                break;
            case 21:
            case 22: {
                // A click, or a drag from the caret, somewhere on the control or past it.
                const QPointF at(param * 45 - 20, (op & 0x18) * 4 - 10);
                QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                                  kind == 22 ? Qt::ShiftModifier : Qt::NoModifier);
                QApplication::sendEvent(&edit, &press);
                QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(&edit, &release);
                Same();
                break;
            }
            case 23:
                edit.grab();
                Same();
                break;
            case 24:
                edit.resize(40 + param * 60, 20 + (op & 0x18) * 8);
                Same();
                break;
            case 25:
                Press(Qt::Key_X, Qt::ControlModifier);
                Removed(s, e, caret, false, true);
                break;
            case 26: {
                Press(Qt::Key_V, Qt::ControlModifier);
                const std::u16string before = text;
                Read();
                // What was pasted went where the selection was; the rest is as it was.
                Check(text.size() + (e - s) >= before.size());
                Check(text.compare(0, s, before, 0, s) == 0);
                const size_t tail = before.size() - e;
                Check(text.compare(text.size() - tail, tail, before, e, tail) == 0);
                break;
            }
            case 27: {
                // The same text set again from a buffer of its own, as when the window shows
                // another entry: the buffer set before goes.
                const SharedText fresh = current.encoding() == SharedText::Encoding::Utf8
                                             ? SharedText::Utf8(std::string(current.Utf8Bytes()))
                                             : SharedText(current.ToU16());
                edit.SetText(fresh);
                Reset(fresh);
                Check(edit.CursorPosition() == 0 && edit.SelectionEnd() == 0);
                break;
            }
            default:
                Press(Qt::Key_C, Qt::ControlModifier);
                Same();
                break;
        }
    }

    void Finish() {
        Read();
        Check(edit.Text().ToU16() == text);
    }

private:
    void Reset(SharedText set) {
        current = std::move(set);
        text = current.ToU16();
        crlf = text.find(u"\r\n") != std::u16string::npos;
        seen = {text};
    }

    qsizetype Size() const { return static_cast<qsizetype>(text.size()); }

    void Press(int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&edit, &press);
    }

    // Takes the control's text and checks where its caret stands.
    void Read() {
        text = edit.Text().ToU16();
        seen.insert(text);
        const qsizetype caret = edit.CursorPosition();
        Check(0 <= edit.SelectionStart() && edit.SelectionStart() <= caret);
        Check(caret <= edit.SelectionEnd() && edit.SelectionEnd() <= Size());
    }

    // A step that changes no text. A caret that moves never stops between the two halves of
    // a character outside the basic plane (it may stand there only where a deletion joined
    // two lone halves around it).
    void Same(qsizetype caretBefore = -1) {
        const std::u16string before = text;
        Read();
        Check(text == before);
        const qsizetype caret = edit.CursorPosition();
        if (caretBefore >= 0 && caret != caretBefore && caret > 0 && caret < Size()) {
            Check(!(IsHighSurrogate(text[caret - 1]) && IsLowSurrogate(text[caret])));
        }
    }

    void Inserted(qsizetype s, qsizetype e, std::u16string_view added) {
        std::u16string expected = text;
        expected.replace(s, e - s, added);
        Read();
        Check(text == expected);
        Check(edit.CursorPosition() == s + static_cast<qsizetype>(added.size()));
    }

    // A deletion: the selection when there is one, else a run of characters that ends
    // (`before`) or starts at the caret; a cut deletes only a selection.
    void Removed(qsizetype s, qsizetype e, qsizetype caret, bool before, bool cut = false) {
        const std::u16string old = text;
        Read();
        if (s == e && cut) {
            Check(text == old);
            return;
        }
        Check(text.size() <= old.size());
        const size_t gone = old.size() - text.size();
        size_t from = static_cast<size_t>(s);
        if (s == e) {
            from = before ? static_cast<size_t>(caret) - gone : static_cast<size_t>(caret);
            Check(before ? gone <= static_cast<size_t>(caret) : true);
        } else {
            Check(gone == static_cast<size_t>(e - s));
        }
        std::u16string expected = old;
        expected.erase(from, gone);
        Check(text == expected);
        Check(edit.CursorPosition() == static_cast<qsizetype>(from));
    }

    EditControl& edit;
    SharedText current;
    std::u16string text;
    bool crlf = false;
    std::set<std::u16string> seen;
};

}  // namespace

// Qt keeps its application and caches until the process ends, by design: not leaks to report.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_edit";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    new QApplication(argc, argv);
    return 0;
}

// The first byte says how the text is given (UTF-8 as the X clipboard gives it, or UTF-16
// as the program makes it), the second how many of the last bytes are steps; the text is
// what lies between.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || data[1] > size - 2) {
        return 0;
    }
    const bool utf8 = data[0] & 1;
    const size_t steps = data[1];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2 - steps);
    SharedText set;
    if (utf8) {
        set = SharedText::Utf8(std::string(bytes));
    } else {
        std::u16string units(bytes.size() / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i) {
            units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                             static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
        }
        set = SharedText(units);
    }
    static EditControl* edit = [] {
        auto* made = new EditControl(nullptr);
        made->resize(300, 100);
        return made;
    }();
    edit->resize(300, 100);
    edit->SetText(set);
    // Unedited, the text reads back as the very buffer it was set from.
    Check(edit->Text() == set);
    Check(set.empty() || edit->Text().SharesBufferWith(set));
    if (utf8) {
        Check(ToUtf8(edit->Text().ToU16()) == bytes);
    }
    // Nothing copied by an input before: each input runs on its own.
    QApplication::clipboard()->clear();
    Session session(*edit, std::move(set));
    for (size_t i = size - steps; i < size; ++i) {
        session.Step(data[i]);
    }
    session.Finish();
    return 0;
}
