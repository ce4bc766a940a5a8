// The data file as the user meets it: what a save leaves on disk, what a start reads back.
#include <set>
#include <string>

#include "KestrioTest.h"
#include "settings/DataFileCodec.h"

namespace kestrio {
namespace {

constexpr const char* kFileName = "Kestrio.dat";
constexpr const char* kCanNotOpen = "Can not open file <Kestrio.dat>";

// The file of a first run on the 1024 × 768 screen, before any entry line.
const std::string kDefaultHeader = DefaultDataFile();

class DataFileTest : public KestrioTest {
protected:
    // The program started afresh on another desktop in the same working directory.
    CKestrioDlg& Restart() {
        next = std::make_unique<SimSession>();
        next->files = sim.files;
        return next->Start();
    }
    std::u16string MessageTexts() const {
        std::u16string all;
        for (const auto& box : sim.messageBoxes) {
            all += box.text + u"|";
        }
        return all;
    }

    std::unique_ptr<SimSession> next;
};

TEST_F(DataFileTest, TheRecordOfTheFileStartsFromTheControllersDefaults) {
    const CKestrioDlg dlg(sim);
    const DataFileHeader defaults;
    EXPECT_EQ(defaults.settings.iconNotif, dlg.settings.iconNotif);
    EXPECT_EQ(defaults.settings.alphaDefault, dlg.settings.alphaDefault);
    EXPECT_EQ(defaults.settings.alphaMouse, dlg.settings.alphaMouse);
    EXPECT_EQ(defaults.settings.alphaActive, dlg.settings.alphaActive);
    EXPECT_EQ(defaults.settings.ctrl, dlg.settings.ctrl);
    EXPECT_EQ(defaults.settings.shift, dlg.settings.shift);
    EXPECT_EQ(defaults.settings.alt, dlg.settings.alt);
    EXPECT_EQ(defaults.settings.win, dlg.settings.win);
    EXPECT_EQ(defaults.settings.hotKey, dlg.settings.hotKey);
    EXPECT_EQ(defaults.settings.listAlpha, dlg.settings.listAlpha);
    EXPECT_EQ(defaults.settings.listHeight, dlg.settings.listHeight);
    EXPECT_EQ(defaults.textNum, dlg.textNum);
}

TEST_F(DataFileTest, NoFileMeansDefaultsNoMessageAndTheFirstSaveCreatesIt) {
    CKestrioDlg& dlg = StartJoined();
    EXPECT_TRUE(sim.messageBoxes.empty());
    EXPECT_EQ(dlg.windowRect, (Rect{624, 688, 1024, 768}));
    EXPECT_EQ(dlg.textNum, (std::array<int32_t, 4>{32, 32, 32, 32}));
    EXPECT_FALSE(sim.files.contains(kFileName));
    // A capture lives in the history only, which is never written.
    sim.CopyText(u"captured");
    sim.Tick();
    sim.Exit();
    EXPECT_EQ(sim.files[kFileName], kDefaultHeader);
}

TEST_F(DataFileTest, ASaveWritesTheExampleFileByteForByte) {
    CKestrioDlg& dlg = Start();
    dlg.texts[1][0] = u"Hello\r\nC:\\temp";
    EXPECT_TRUE(dlg.SaveDataFile());
    EXPECT_EQ(sim.files[kFileName], std::string(kDefaultHeader) + "1:0:Hello\\r\\nC:\\\\temp\n");
}

TEST_F(DataFileTest, ASaveWritesTheCurrentRectangleSettingsAndEveryTemplateInOrder) {
    CKestrioDlg& dlg = Start();
    sim.MoveWindow(sim.MainWindow(), 10, 20, 400, 80, true);
    dlg.settings.iconNotif = 0;
    dlg.settings.alphaDefault = 1;
    dlg.settings.alphaMouse = 2;
    dlg.settings.alphaActive = 300;
    dlg.settings.ctrl = 0;
    dlg.settings.shift = 1;
    dlg.settings.win = 1;
    dlg.settings.hotKey = {0, 0x74, 0xA26, 0x226, 0x4D, 0x646};
    dlg.settings.listAlpha = 7;
    dlg.settings.listHeight = -4;
    dlg.texts[3][31] = u"blue last";
    dlg.texts[2][1] = u"green";
    dlg.texts[1][5] = u"red";
    EXPECT_TRUE(dlg.SaveDataFile());
    EXPECT_EQ(sim.files[kFileName],
              "left:10, top:20, right:410, bottom:100\n"
              "iconNotif:0\n"
              "alphaDefault:1, alphaMouse:2 alphaActive:300\n"
              "ctrl:0, shift:1, alt:0, win:1\n"
              "hotKey:0, 74, A26, 226, 4D, 646\n"
              "List:7, -4\n"
              "textNum:32, 32, 32, 32\n"
              "1:5:red\n"
              "2:1:green\n"
              "3:31:blue last\n");
}

TEST_F(DataFileTest, AFileIsReadBackIntoSettingsRectangleAndTemplates) {
    sim.files[kFileName] =
        "left:10, top:20, right:410, bottom:100\n"
        "iconNotif:0\n"
        "alphaDefault:1, alphaMouse:2 alphaActive:300\n"
        "ctrl:0, shift:1, alt:1, win:0\n"
        "hotKey:A26, A28, A25, A27, B4D, B46\n"
        "List:50, -3\n"
        "textNum:0, 300, 16, 16\n"
        "1:255:last red\n"
        "3:15:blue\n";
    CKestrioDlg& dlg = Start();
    EXPECT_TRUE(sim.messageBoxes.empty());
    EXPECT_EQ(dlg.windowRect, (Rect{10, 20, 410, 100}));
    EXPECT_EQ(sim.Window(sim.MainWindow()).placement.normalPosition, (Rect{10, 20, 410, 100}));
    EXPECT_EQ(dlg.settings.iconNotif, 0);
    EXPECT_EQ(dlg.settings.alphaDefault, 1);
    EXPECT_EQ(dlg.settings.alphaMouse, 2);
    EXPECT_EQ(dlg.settings.alphaActive, 300);  // stored as read, no range test
    EXPECT_EQ(dlg.settings.ctrl, 0);
    EXPECT_EQ(dlg.settings.shift, 1);
    EXPECT_EQ(dlg.settings.alt, 1);
    EXPECT_EQ(dlg.settings.win, 0);
    EXPECT_EQ(dlg.settings.hotKey, kDefaultHotKeys);
    EXPECT_EQ(dlg.settings.listAlpha, 50);
    EXPECT_EQ(dlg.settings.listHeight, -3);
    EXPECT_EQ(dlg.textNum, (std::array<int32_t, 4>{1, 256, 16, 16}));
    EXPECT_EQ(dlg.texts[1].size(), 256u);
    EXPECT_EQ(dlg.texts[1][255], u"last red");
    EXPECT_EQ(dlg.texts[3][15], u"blue");
}

TEST_F(DataFileTest, ThreeCapacitiesLeaveTheStoresAndAnEntryBeyondThemEndsTheReading) {
    sim.files[kFileName] = std::string(kDefaultHeader)
                               .replace(std::string(kDefaultHeader).find("textNum"),
                                        std::string::npos, "textNum:8, 8, 8\n") +
                           "1:0:kept\n1:32:lost\n2:0:after\n";
    CKestrioDlg& dlg = Start();
    EXPECT_EQ(dlg.textNum, (std::array<int32_t, 4>{32, 32, 32, 32}));
    EXPECT_EQ(dlg.texts[1].size(), 32u);
    EXPECT_EQ(dlg.texts[1][0], u"kept");
    EXPECT_EQ(dlg.texts[2][0], u"");
}

TEST_F(DataFileTest, GroupZeroIsReadAndGroupFourStoresNothing) {
    sim.files[kFileName] = std::string(kDefaultHeader) + "0:3:zero\n2:1:two\n4:0:four\n3:0:never\n";
    CKestrioDlg& dlg = Start();
    EXPECT_EQ(dlg.texts[0][3], u"zero");
    EXPECT_EQ(dlg.texts[0][0], u"Kestrio-1.1.21");
    EXPECT_EQ(dlg.texts[2][1], u"two");
    EXPECT_EQ(dlg.texts[3][0], u"");
}

TEST_F(DataFileTest, CrLfAndLfLineEndsReadTheSame) {
    const std::string lf = std::string(kDefaultHeader) +
                           "1:0:one\\r\\ntwo\n1:1:C:\\\\new\n2:0:last line without its end";
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    sim.files[kFileName] = crlf;
    CKestrioDlg& dlg = Start();
    SimSession other;
    other.files[kFileName] = lf;
    CKestrioDlg& dlgLf = other.Start();
    for (CKestrioDlg* d : {&dlg, &dlgLf}) {
        EXPECT_EQ(d->texts[1][0], u"one\r\ntwo");
        EXPECT_EQ(d->texts[1][1], u"C:\\new");
        EXPECT_EQ(d->texts[2][0], u"last line without its end");
        EXPECT_EQ(d->settings.hotKey, kDefaultHotKeys);
    }
}

TEST_F(DataFileTest, EscapedTextsComeBackUnchanged) {
    const std::u16string texts[] = {
        u"C:\\new",      u"a\r\nb",    u"trailing\\", u"\\n is not a break",
        u"lone\nline\r", u"\\\\share", u" spaces ",
    };
    CKestrioDlg& dlg = Start();
    for (size_t i = 0; i < std::size(texts); ++i) {
        dlg.texts[2][i] = texts[i];
    }
    dlg.SaveDataFile();
    const std::string& file = sim.files[kFileName];
    EXPECT_NE(file.find("2:0:C:\\\\new\n"), std::string::npos) << file;
    EXPECT_NE(file.find("2:1:a\\r\\nb\n"), std::string::npos) << file;
    CKestrioDlg& again = Restart();
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(again.texts[2][i], texts[i]);
    }
}

TEST_F(DataFileTest, CharactersOutsideTheCodePageComeBackAsItsDefaultCharacter) {
    CKestrioDlg& dlg = Start();
    dlg.texts[1][0] = u"café 日本";
    dlg.SaveDataFile();
    EXPECT_NE(sim.files[kFileName].find("1:0:caf\xE9 ??\n"), std::string::npos);
    EXPECT_EQ(Restart().texts[1][0], u"café ??");
}

// An entry too long for its line keeps its beginning and the rest of the file stays
// readable.
TEST_F(DataFileTest, AnOverLongTemplateIsCutAndTheFollowingEntriesSurvive) {
    CKestrioDlg& dlg = Start();
    dlg.texts[1][0] = std::u16string(9000, u'é');
    dlg.texts[1][1] = std::u16string(8190, u'x') + u"\\";  // the pair would end at byte 8192
    dlg.texts[1][2] = u"after";
    dlg.SaveDataFile();
    CKestrioDlg& again = Restart();
    EXPECT_EQ(again.texts[1][0], std::u16string(kEntryTextMaxBytes, u'é'));
    EXPECT_EQ(again.texts[1][1], std::u16string(8190, u'x'));
    EXPECT_EQ(again.texts[1][2], u"after");
}

TEST_F(DataFileTest, AnEntryEndingTheFileAfterItsSecondColonIsEmpty) {
    sim.files[kFileName] = std::string(kDefaultHeader) + "1:0:first\n1:2:";
    CKestrioDlg& dlg = Start();
    EXPECT_EQ(dlg.texts[1][0], u"first");
    EXPECT_EQ(dlg.texts[1][2], u"");
}

TEST_F(DataFileTest, AnEmptyFileOpensAndChangesNothing) {
    sim.files[kFileName] = "";
    CKestrioDlg& dlg = Start();
    EXPECT_TRUE(sim.messageBoxes.empty());
    EXPECT_EQ(dlg.windowRect, (Rect{624, 688, 1024, 768}));
    EXPECT_EQ(dlg.settings.hotKey, kDefaultHotKeys);
}

// A save that cannot be completed says so, and the file from before stays whole: neither
// a refused open nor a full disk may leave a cut file behind.
TEST_F(DataFileTest, AFailedSaveShowsTheMessageAndLeavesTheOldFile) {
    const std::string old = std::string(kDefaultHeader) + "1:0:precious\n";
    sim.files[kFileName] = old;
    CKestrioDlg& dlg = Start();
    dlg.texts[1][1] = u"new text";
    dlg.settings.alphaMouse = 77;

    sim.failFileOpen = true;
    EXPECT_FALSE(dlg.SaveDataFile());
    EXPECT_EQ(sim.files[kFileName], old);
    sim.failFileOpen = false;

    sim.diskSpace = old.size() / 2;
    EXPECT_FALSE(dlg.SaveDataFile());
    EXPECT_EQ(sim.files[kFileName], old);

    ASSERT_EQ(sim.messageBoxes.size(), 2u);
    for (const auto& box : sim.messageBoxes) {
        EXPECT_EQ(ToUtf8(box.text), kCanNotOpen);
        EXPECT_EQ(box.caption, u"Kestrio");
        EXPECT_EQ(box.owner, sim.MainWindow());
    }
    // Memory is untouched, and the next save with room writes it all.
    EXPECT_EQ(dlg.settings.alphaMouse, 77);
    sim.diskSpace.reset();
    EXPECT_TRUE(dlg.SaveDataFile());
    EXPECT_NE(sim.files[kFileName].find("alphaMouse:77"), std::string::npos);
    EXPECT_NE(sim.files[kFileName].find("1:1:new text\n"), std::string::npos);
}

TEST_F(DataFileTest, ShutDownWithAFullDiskShowsTheMessage) {
    StartJoined();
    sim.diskSpace = 5;
    sim.Exit();
    EXPECT_EQ(MessageTexts(), u"Can not open file <Kestrio.dat>|");
    EXPECT_FALSE(sim.files.contains(kFileName));
}

// A file that is there but could not be read (the user lacks the permission, say) holds
// templates that memory does not: no save replaces it, each says so, and once readable
// again the file still holds them.
TEST_F(DataFileTest, AFileThatCouldNotBeReadIsNeverReplaced) {
    const std::string precious = std::string(kDefaultHeader) + "1:0:precious\n";
    sim.files[kFileName] = precious;
    sim.unreadableFiles.insert(kFileName);
    CKestrioDlg& dlg = StartJoined();
    EXPECT_TRUE(sim.messageBoxes.empty()) << "an unreadable file is not reported at start";
    EXPECT_EQ(dlg.texts[1][0], u"");
    EXPECT_EQ(dlg.windowRect, (Rect{624, 688, 1024, 768}));

    dlg.texts[1][1] = u"typed this run";
    EXPECT_FALSE(dlg.SaveDataFile());
    sim.Exit();
    EXPECT_EQ(MessageTexts(), u"Can not open file <Kestrio.dat>|Can not open file <Kestrio.dat>|");
    EXPECT_EQ(sim.files[kFileName], precious);

    CKestrioDlg& again = Restart();
    EXPECT_EQ(again.texts[1][0], u"precious");
}

TEST_F(DataFileTest, NothingIsSavedBeforeStartUpHasReadTheFile) {
    const std::string precious = std::string(kDefaultHeader) + "1:0:precious\n";
    sim.files[kFileName] = precious;
    CKestrioDlg dlg(sim);
    EXPECT_FALSE(dlg.SaveDataFile());
    EXPECT_EQ(sim.files[kFileName], precious);
    EXPECT_TRUE(sim.messageBoxes.empty());
}

// When the session ends or the desktop goes away, the process may end without its
// shut-down: the text typed into the window is committed and saved at once, by the few
// calls that need no window of the desktop. The program itself goes on.
TEST_F(DataFileTest, TheEndOfTheSessionSavesTheTypedTemplateAtOnce) {
    CKestrioDlg& dlg = StartJoined();
    for (int step = 0; step < 5 && dlg.curGroup != 1; ++step) {
        dlg.TemplateForward();
    }
    ASSERT_EQ(dlg.curGroup, 1);
    sim.TypeText(u"typed, not stored");
    sim.SendMessage(sim.MainWindow(), Msg::EndSession, 0, 0);
    EXPECT_FALSE(sim.files.contains(kFileName)) << "a session end that was called off";

    sim.calls.clear();
    sim.SendMessage(sim.MainWindow(), Msg::EndSession, 1, 0);
    EXPECT_EQ(sim.files[kFileName], std::string(kDefaultHeader) + "1:0:typed, not stored\n");
    EXPECT_EQ(dlg.texts[1][0], u"typed, not stored");
    const std::set<std::string> windowFree = {
        "SendMessage",         "GetDlgItem",  "GetWindowText", "GetWindowPlacement",
        "WideCharToMultiByte", "ReplaceFile", "Trace"};
    for (const std::string& call : sim.calls) {
        EXPECT_TRUE(windowFree.contains(call)) << call << " needs the desktop's windows";
    }
    EXPECT_TRUE(sim.TrayIconShown()) << "the session end ran the whole shut-down";
}

// A template is edited only as far as its line in the file holds it, measured escaped and
// in the code page; a refused change leaves the text as it was and says why. The history,
// which is never saved, takes any length.
TEST_F(DataFileTest, AnEditThatWouldNotFitTheTemplatesLineIsRefusedWithTheReason) {
    const std::u16string kReason =
        u"Not changed: a template holds at most 8191 bytes in Kestrio.dat (a line break, a "
        u"backslash or a NUL takes two).";
    struct Case {
        std::u16string typed;
        bool fits;
    };
    const Case cases[] = {
        {std::u16string(kEntryTextMaxBytes, u'x'), true},
        {std::u16string(kEntryTextMaxBytes + 1, u'x'), false},
        {std::u16string(4095, u'\\') + u"x", true},
        {std::u16string(4096, u'\\'), false},
        {std::u16string(4093, u'\n') + u"\r\n", true},
        {std::u16string(4094, u'\n') + u"\r\n", false},
        // A pair is one default character in the code page here.
        {std::u16string(kEntryTextMaxBytes - 1, u'x') + u"\U0001F600", true},
        {std::u16string(kEntryTextMaxBytes, u'x') + u"\U0001F600", false},
    };
    CKestrioDlg& dlg = StartElsewhere();
    Copy(u"newest");
    FocusWindow();
    PressHotKey(kDefaultHotKeys[3]);  // red, index 0
    ASSERT_EQ(dlg.curGroup, 1);
    sim.TypeText(u"before");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.size());
        const size_t refusals = CountTraces("OnEnMaxText\n");
        sim.TypeText(c.typed);
        EXPECT_EQ(WindowText(), c.fits ? c.typed : u"before");
        EXPECT_EQ(CountTraces("OnEnMaxText\n"), refusals + (c.fits ? 0 : 1));
        if (!c.fits) {
            EXPECT_EQ(sim.Balloon(), kReason);
        }
        sim.TypeText(u"before");
    }

    // Without balloons the reason comes as a message.
    dlg.settings.iconNotif = 0;
    sim.TypeText(std::u16string(9000, u'y'));
    EXPECT_EQ(MessageTexts(), kReason + u"|");
    EXPECT_EQ(WindowText(), u"before");

    const std::u16string longest(kEntryTextMaxBytes, u'z');
    sim.TypeText(longest);
    PressHotKey(kDefaultHotKeys[2]);  // back to the history, saving red 0
    ASSERT_EQ(dlg.curGroup, 0);
    sim.TypeText(std::u16string(20000, u'h'));
    EXPECT_EQ(WindowText(), std::u16string(20000, u'h'));
    WorkElsewhere();
    EXPECT_EQ(Restart().texts[1][0], longest);
}

// A line longer than the entry buffer (an older version's, or a hand's) is read whole, the
// lines after it as usual, and the user is told at once that a save keeps only what fits;
// a template read that way may still be shortened in the window.
TEST_F(DataFileTest, AnOverLongLineIsReadWholeAndTheUserIsTold) {
    const std::string longLine(9000, 'a');
    sim.files[kFileName] =
        DataFile("32, 32, 32, 32", {"1:0:" + longLine, "1:1:after", "3:5:" + longLine});
    CKestrioDlg& dlg = StartElsewhere();
    EXPECT_EQ(dlg.texts[1][0], std::u16string(9000, u'a'));
    EXPECT_EQ(dlg.texts[1][1], u"after");
    EXPECT_EQ(dlg.texts[3][5], std::u16string(9000, u'a'));
    EXPECT_EQ(MessageTexts(),
              u"Longer than the 8191 bytes a template may take in <Kestrio.dat>: R00, B05. "
              u"Kept whole until Kestrio ends, but saved cut to what fits: shorten it, or copy "
              u"it elsewhere.|");

    Copy(u"newest");
    FocusWindow();
    PressHotKey(kDefaultHotKeys[3]);  // red, index 0
    ASSERT_EQ(WindowText(), std::u16string(9000, u'a'));
    sim.TypeText(std::u16string(8999, u'a'));
    EXPECT_EQ(WindowText(), std::u16string(8999, u'a')) << "shorter, though not short enough";
    sim.TypeText(std::u16string(9000, u'a'));
    EXPECT_EQ(WindowText(), std::u16string(8999, u'a')) << "longer again";
}

}  // namespace
}  // namespace kestrio
