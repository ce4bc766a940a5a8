// The multi-line edit control, driven by key events on Qt's offscreen platform: what it reads
// back, how edits write line breaks, and big texts.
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
        // An edit leaves the text's other breaks as they were written.
        {u"a\rb\r\nc",
         [](auto& t) {
             t.Key(Qt::Key_End, Qt::ControlModifier);
             t.Type("d");
         },
         u"a\rb\r\ncd", 3},
        {u"a\rb\nc", [](auto& t) { t.Type("z"); }, u"za\rb\nc", 3},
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
