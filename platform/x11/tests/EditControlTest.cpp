// The multi-line edit control, driven by key events on Qt's offscreen platform: what it reads
// back, how edits write line breaks, that an edit changes nothing else, and big texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>

#include "EditControl.h"
#include "shell/Text.h"

namespace kestrio::x11 {
namespace {

void EnsureApplication() {
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "edit_control_test";
        static char* argv[] = {name, nullptr};
        // Never destroyed: at exit Qt's own statics may already be gone.
        new QApplication(argc, argv);
    }
}

// The same text as the X clipboard gives it (UTF-8) and as the program makes it (UTF-16).
SharedText As(bool utf8, const std::u16string& text) {
    return utf8 ? SharedText::Utf8(ToUtf8(text)) : SharedText(text);
}

class EditControlTest : public ::testing::Test {
public:
    EditControlTest() {
        EnsureApplication();
        edit = std::make_unique<EditControl>(nullptr);
        edit->resize(300, 100);
        edit->SetOnUserEdit([this] { ++userEdits; });
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(edit.get(), &press);
    }
    void Type(const QString& text) {
        for (const QChar c : text) {
            Key(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - u'A') : Qt::Key_unknown,
                Qt::NoModifier, QString(c));
        }
    }

    std::unique_ptr<EditControl> edit;
    int userEdits = 0;
};

TEST_F(EditControlTest, AnUneditedTextReadsBackExactlyAsItWasSet) {
    struct Case {
        std::u16string text;
        qsizetype lines;
    };
    const Case cases[] = {
        {u"", 1},        {u"a\r\nb\rc\nd", 4},
        {u"x\r\r\n", 3},  // a lone CR, then CR LF
        {u"\n\n", 3},    {u"\xD83D\xDE00 smile \x00E9", 1},
    };
    for (const bool utf8 : {false, true}) {
        for (const Case& c : cases) {
            const SharedText set = As(utf8, c.text);
            edit->SetText(set);
            EXPECT_EQ(edit->Text(), c.text);
            EXPECT_TRUE(c.text.empty() || edit->Text().SharesBufferWith(set)) << "not copied";
            EXPECT_EQ(edit->LineCount(), c.lines);
        }
    }
    EXPECT_EQ(userEdits, 0);
}

TEST_F(EditControlTest, EditsWriteLineBreaksInTheStyleOfTheTextThatWasSet) {
    struct Case {
        std::u16string set;
        std::function<void(EditControlTest&)> keys;
        std::u16string expected;
        qsizetype lines;
    };
    const Case cases[] = {
        // New lines in a text set with CR LF get CR LF too.
        {u"a\r\nb",
         [](auto& t) {
             t.Key(Qt::Key_End, Qt::ControlModifier);
             t.Key(Qt::Key_Return);
             t.Type("c");
         },
         u"a\r\nb\r\nc", 3},
        // Without them, plain line feeds.
        {u"x",
         [](auto& t) {
             t.Key(Qt::Key_End);
             t.Key(Qt::Key_Return);
             t.Type("y");
         },
         u"x\ny", 2},
        {u"",
         [](auto& t) {
             t.Type("x");
             t.Key(Qt::Key_Enter);
             t.Type("y");
         },
         u"x\ny", 2},
        // The breaks already there stay as they are, whatever their kind.
        {u"a\rb\r\nc",
         [](auto& t) {
             t.Key(Qt::Key_End, Qt::ControlModifier);
             t.Type("d");
         },
         u"a\rb\r\ncd", 3},
        {u"a\rb\nc", [](auto& t) { t.Type("z"); }, u"za\rb\nc", 3},
        // A lone CR is a line of its own, and Backspace takes it.
        {u"a\rb\nc",
         [](auto& t) {
             t.Key(Qt::Key_Down);
             t.Key(Qt::Key_Backspace);
         },
         u"ab\nc", 2},
        // Backspace takes a CR LF as one break.
        {u"a\r\nb",
         [](auto& t) {
             t.Key(Qt::Key_End, Qt::ControlModifier);
             t.Key(Qt::Key_Backspace);
             t.Key(Qt::Key_Backspace);
         },
         u"a", 1},
        // Typing in the middle of a line, after moving down a line.
        {u"one\ntwo\nthree",
         [](auto& t) {
             t.Key(Qt::Key_Down);
             t.Key(Qt::Key_Right);
             t.Type("X");
             t.Key(Qt::Key_Return);
         },
         u"one\ntX\nwo\nthree", 4},
        // A selection is replaced by what is typed.
        {u"keep drop keep",
         [](auto& t) {
             for (int i = 0; i < 5; ++i)
                 t.Key(Qt::Key_Right);
             for (int i = 0; i < 4; ++i)
                 t.Key(Qt::Key_Right, Qt::ShiftModifier);
             t.Type("y");
         },
         u"keep y keep", 1},
    };
    for (const bool utf8 : {false, true}) {
        for (const Case& c : cases) {
            edit->SetText(As(utf8, c.set));
            userEdits = 0;
            c.keys(*this);
            EXPECT_EQ(edit->Text(), c.expected) << (utf8 ? "set as UTF-8" : "set as UTF-16");
            EXPECT_EQ(edit->LineCount(), c.lines);
            EXPECT_GT(userEdits, 0);
        }
    }
}

// One edit changes only what it edits: bytes that are not UTF-8, NULs and line breaks of
// every kind elsewhere in the text come back as they were set, and undoing the edit gives
// back the very bytes.
TEST_F(EditControlTest, AnEditChangesNothingButWhatWasEdited) {
    using namespace std::string_literals;
    const std::string kBytes = "A\200B|\303|\300\257|\355\240\200|\376\377|end";
    const std::string kBreaks = "a\r\nb\rc\nd";
    struct Case {
        std::string set;
        std::function<void(EditControlTest&)> keys;
        std::string expected;
    };
    auto atEnd = [](auto& t) {
        t.Key(Qt::Key_End, Qt::ControlModifier);
        t.Type("x");
    };
    const Case cases[] = {
        {kBytes, atEnd, kBytes + "x"},
        {kBytes, [](auto& t) { t.Type("x"); }, "x" + kBytes},
        {kBreaks, atEnd, kBreaks + "x"},
        {kBreaks, [](auto& t) { t.Type("x"); }, "x" + kBreaks},
        // A new line is written in the text's style; the others stay.
        {kBreaks,
         [](auto& t) {
             t.Key(Qt::Key_Down);
             t.Key(Qt::Key_End);
             t.Key(Qt::Key_Return);
         },
         "a\r\nb\r\n\rc\nd"},
        {"a\rb\nc\377", [](auto& t) { t.Key(Qt::Key_Return); }, "\na\rb\nc\377"},
        // Deleting an escaped byte deletes that byte.
        {"x\377\376y",
         [](auto& t) {
             t.Key(Qt::Key_Right);
             t.Key(Qt::Key_Delete);
         },
         "x\376y"},
        {"a\0b\r\n\0"s, atEnd, "a\0b\r\n\0x"s},
        {"\343\201\202\r\n\360\237\230\200\n\200", atEnd,
         "\343\201\202\r\n\360\237\230\200\n\200x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        edit->SetText(SharedText::Utf8(c.set));
        c.keys(*this);
        EXPECT_EQ(ToUtf8(edit->Text().ToU16()), c.expected);
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(ToUtf8(edit->Text().ToU16()), c.set) << "undone";
    }
}

// What is drawn for a character the text keeps but a font cannot show: escaped bytes and
// other lone surrogates as U+FFFD, NUL as U+2400, one for one.
TEST_F(EditControlTest, EscapedBytesAndNulAreDrawnVisiblyOneForOne) {
    const std::u16string text(u"a\xDC80\0b\xD83D\xDE00\xD800|\xDE00", 9);
    const std::u16string drawn(
        u"a\xFFFD\x2400"
        u"b\xD83D\xDE00\xFFFD|\xFFFD",
        9);
    const QString shown = Displayed(QString::fromStdU16String(text));
    EXPECT_EQ(shown.toStdU16String(), drawn);
    // Painting a text with them changes nothing of it.
    edit->SetText(SharedText(text));
    edit->show();
    EXPECT_FALSE(edit->grab().isNull());
    EXPECT_EQ(edit->Text(), text);
}

// A rule refuses a change (typed, pasted or undone) before it is made, and says so.
TEST_F(EditControlTest, AChangeTheRuleRefusesIsNotMade) {
    int refused = 0;
    edit->SetOnRefused([&] { ++refused; });
    edit->SetRule(
        [](const std::function<std::u16string()>& changed) { return changed().size() <= 5; });
    edit->SetText(SharedText::Utf8("ab\r\n"));
    Key(Qt::Key_End, Qt::ControlModifier);
    Type("c");
    EXPECT_EQ(edit->Text(), u"ab\r\nc");
    Type("d");
    EXPECT_EQ(edit->Text(), u"ab\r\nc");
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(userEdits, 1);
    Key(Qt::Key_Home);
    Key(Qt::Key_Return);  // a CR LF is two more
    EXPECT_EQ(edit->Text(), u"ab\r\nc");
    EXPECT_EQ(refused, 2);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(edit->Text(), u"abc");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), u"ab\r\nc");
    edit->SetRule({});
    Key(Qt::Key_End, Qt::ControlModifier);
    Type("def");
    EXPECT_EQ(edit->Text(), u"ab\r\ncdef");
}

TEST_F(EditControlTest, UndoTakesTheLastChangeBackAndAgainRedoesIt) {
    edit->SetText(u"base");
    Key(Qt::Key_End);
    Type("abc");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), u"base");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), u"baseabc");
    // Setting a text forgets what could be undone.
    edit->SetText(u"new");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), u"new");
}

TEST_F(EditControlTest, KeysTheControlDoesNotUseGoToTheWindow) {
    edit->SetText(u"text");
    for (const int key : {Qt::Key_Escape, Qt::Key_F5}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(edit.get(), &press);
        EXPECT_FALSE(press.isAccepted()) << key;
    }
    EXPECT_EQ(edit->Text(), u"text");
    EXPECT_EQ(userEdits, 0);
}

TEST_F(EditControlTest, ABigSingleLineIsShownAndEditedAtTheCursor) {
    std::u16string big(8 << 20, u'x');
    big += u"\r\nend";
    edit->SetText(big);
    EXPECT_EQ(edit->LineCount(), 2);
    edit->show();
    Key(Qt::Key_End);  // to the end of the first, 8 M character line, scrolled there
    EXPECT_EQ(edit->CursorPosition(), 8 << 20);
    EXPECT_FALSE(edit->grab().isNull());
    Type("y");
    Key(Qt::Key_End, Qt::ControlModifier);
    Type("s");
    std::u16string expected(8 << 20, u'x');
    expected += u"y\r\nends";
    EXPECT_EQ(edit->Text(), expected);
    EXPECT_EQ(edit->LineOf(edit->CursorPosition()), 1);
}

// A UTF-8 text of many lines and characters of every length is read where it is: lines,
// painting and moving find their characters in its bytes, and the first edit lands where
// the cursor is.
TEST_F(EditControlTest, AUtf8TextIsShownFromItsBytesAndEditedAtTheCursor) {
    std::u16string lines;
    for (int i = 0; i < 2000; ++i) {
        lines += u"caf\u00e9 \U0001F600 line " + FromUtf8(std::to_string(i)) + u" \u4e2d\r\n";
    }
    lines += u"last \U0001F600";
    const SharedText set = SharedText::Utf8(ToUtf8(lines));
    edit->SetText(set);
    EXPECT_EQ(edit->LineCount(), 2001);
    EXPECT_TRUE(edit->Text().SharesBufferWith(set));
    edit->show();
    EXPECT_FALSE(edit->grab().isNull());

    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(edit->CursorPosition(), static_cast<qsizetype>(lines.size()));
    Key(Qt::Key_Left);  // over the surrogate pair at once
    EXPECT_EQ(edit->CursorPosition(), static_cast<qsizetype>(lines.size() - 2));
    Key(Qt::Key_Up);
    Key(Qt::Key_Home);
    EXPECT_EQ(edit->LineOf(edit->CursorPosition()), 1999);
    EXPECT_FALSE(edit->grab().isNull());
    Type("y");

    std::u16string expected = lines;
    expected.insert(lines.rfind(u"caf"), u"y");
    EXPECT_EQ(edit->Text(), expected);
    EXPECT_EQ(userEdits, 1);
}

}  // namespace
}  // namespace kestrio::x11
