// The Win32 backend's own parts, under Wine: templates as the dialog manager lays them
// out, message delivery and default handling, modal runs, the end of a session, the
// data file's replace and read, text conversion, clipboard format names, and timer holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <thread>
#include <vector>

#include "DialogTemplateBuilder.h"
#include "Win32Desktop.h"
#include "Win32Files.h"
#include "shell/Text.h"

namespace kestrio::win32 {
namespace {

HWND H(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

constexpr UINT kPostOk = WM_APP + 7;

// A dialog that records what it receives and runs the test's steps once it exists.
class Probe : public CDialog {
public:
    using CDialog::CDialog;
    bool OnInitDialog() override {
        if (onInit) {
            onInit(*this);
        }
        return true;
    }
    bool PreTranslateMessage(uint32_t message, WindowHandle target, uintptr_t wParam,
                             intptr_t lParam) override {
        if (message == WM_KEYDOWN) {
            keysSeen.push_back(static_cast<uint32_t>(wParam));
            if (consumeKeys) {
                return true;
            }
        }
        return CDialog::PreTranslateMessage(message, target, wParam, lParam);
    }
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        received.push_back(message);
        if (message == kPostOk) {
            platform.PostMessage(m_hWnd, WM_COMMAND, IDOK, 0);
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    std::optional<uint32_t> OnCtlColor(WindowHandle control, CtlColor type) override {
        if (type == CtlColor::Dlg) {
            return 0x00336699;
        }
        return CDialog::OnCtlColor(control, type);
    }
    bool Received(uint32_t message) const {
        return std::find(received.begin(), received.end(), message) != received.end();
    }

    std::function<void(Probe&)> onInit;
    bool consumeKeys = false;
    std::vector<uint32_t> keysSeen;
    std::vector<uint32_t> received;
};

// A control bound to a CWnd that records its messages.
class ControlProbe : public CWnd {
public:
    using CWnd::CWnd;
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        received.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<uint32_t> received;
};

constexpr ControlTemplate kProbeControls[] = {
    {1000, ControlKind::Edit, u"", 4, 4, 100, 40,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 0},
    {IDOK, ControlKind::PushButton, u"OK", 4, 50, 40, 14,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};
const DialogTemplate kProbeTemplate = {901,
                                       0,
                                       0,
                                       120,
                                       70,
                                       WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME,
                                       0,
                                       u"probe",
                                       u"MS Shell Dlg",
                                       8,
                                       kProbeControls};

class Win32BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_HOTKEY_CLASS;
        ::InitCommonControlsEx(&controls);
    }

    Win32Desktop desk{::GetModuleHandleW(nullptr)};
};

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    std::wstring lower = name;
    for (wchar_t& c : lower) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return lower;
}

std::wstring Lower(const wchar_t* text) {
    std::wstring lower = text;
    for (wchar_t& c : lower) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return lower;
}

// ---- Templates ---------------------------------------------------------------------------------

TEST_F(Win32BackendTest, TemplatesBecomeTheirControlsInRealDialogUnits) {
    for (const DialogTemplate* tmpl :
         {&kMainDialogTemplate, &kSettingsDialogTemplate, &kListDialogTemplate}) {
        SCOPED_TRACE(tmpl->id);
        Probe probe(desk);
        HWND dialog = H(desk.CreateDialogWindow(probe, *tmpl, kNoWindow));
        ASSERT_NE(dialog, nullptr);

        // The client area is the template's size in this dialog's own units.
        RECT size{0, 0, tmpl->cx, tmpl->cy};
        ::MapDialogRect(dialog, &size);
        RECT client{};
        ::GetClientRect(dialog, &client);
        EXPECT_EQ(client.right, size.right);
        EXPECT_EQ(client.bottom, size.bottom);

        std::vector<HWND> children;
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            children.push_back(child);
        }
        ASSERT_EQ(children.size(), tmpl->controls.size());
        // Children come in template order, which is also the tab order.
        for (size_t i = 0; i < children.size(); ++i) {
            const ControlTemplate& control = tmpl->controls[i];
            SCOPED_TRACE(control.id);
            HWND child = children[i];
            EXPECT_EQ(::GetDlgCtrlID(child), control.id == -1 ? 0xFFFF : control.id);
            EXPECT_EQ(ClassOf(child), Lower(ControlClassName(control.kind)));
            if (control.kind != ControlKind::Edit && control.kind != ControlKind::ListBox) {
                EXPECT_EQ(desk.GetWindowText(reinterpret_cast<WindowHandle>(child)),
                          std::u16string(control.text));
            }
            // Position and size are converted each on its own, as the dialog manager does.
            RECT expected{control.x, control.y, control.cx, control.cy};
            ::MapDialogRect(dialog, &expected);
            RECT actual{};
            ::GetWindowRect(child, &actual);
            ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
            EXPECT_EQ(actual.left, expected.left);
            EXPECT_EQ(actual.top, expected.top);
            EXPECT_EQ(actual.right - actual.left, expected.right);
            EXPECT_EQ(actual.bottom - actual.top, expected.bottom);
        }
        ::DestroyWindow(dialog);
        EXPECT_EQ(probe.m_hWnd, kNoWindow);
    }
}

TEST_F(Win32BackendTest, SettingsControlsAreTheSystemsOwn) {
    Probe probe(desk);
    HWND dialog = H(desk.CreateDialogWindow(probe, kSettingsDialogTemplate, kNoWindow));
    ASSERT_NE(dialog, nullptr);
    const WindowHandle slider = desk.GetDlgItem(probe.m_hWnd, Res::AlphaActive);
    desk.SetTrackbarRange(slider, 0, 255, false);
    desk.SetTrackbarPos(slider, 200);
    EXPECT_EQ(desk.GetTrackbarPos(slider), 200);
    desk.SetTrackbarPos(slider, 300);  // the control keeps to its range
    EXPECT_EQ(desk.GetTrackbarPos(slider), 255);

    const WindowHandle hotKey = desk.GetDlgItem(probe.m_hWnd, Res::HotKeyFirst);
    desk.SetHotKey(hotKey, 0xA26);
    EXPECT_EQ(desk.GetHotKey(hotKey), 0xA26u);

    const WindowHandle box = desk.GetDlgItem(probe.m_hWnd, Res::ChordWin);
    EXPECT_EQ(desk.GetCheck(box), BST_UNCHECKED);
    desk.SetCheck(box, BST_CHECKED);
    EXPECT_EQ(desk.GetCheck(box), BST_CHECKED);
    ::DestroyWindow(dialog);
}

// ---- Messages, default handling, modal runs ----------------------------------------------------

TEST_F(Win32BackendTest, DefaultHandlingIsTheSystemsAndItsResultComesBack) {
    Probe probe(desk);
    ASSERT_NE(desk.CreateDialogWindow(probe, kProbeTemplate, kNoWindow), kNoWindow);
    // The dialog manager answers DM_GETDEFID from the template's default button.
    const intptr_t defId = desk.SendMessage(probe.m_hWnd, DM_GETDEFID, 0, 0);
    EXPECT_TRUE(probe.Received(DM_GETDEFID));
    EXPECT_EQ(HiWord(static_cast<uint64_t>(defId)), static_cast<uint32_t>(DC_HASDEFID));
    EXPECT_EQ(LoWord(static_cast<uint64_t>(defId)), static_cast<uint32_t>(IDOK));

    // A subclassed control hears its messages first; the control's own handling follows.
    ControlProbe edit(desk);
    desk.SubclassDlgItem(edit, 1000, probe.m_hWnd);
    ASSERT_NE(edit.m_hWnd, kNoWindow);
    const SharedText set(u"ab\r\ncd \u00e9\U0001F600");
    desk.SetWindowText(edit.m_hWnd, set);
    EXPECT_EQ(desk.GetWindowText(edit.m_hWnd), u"ab\r\ncd \u00e9\U0001F600");
    EXPECT_TRUE(desk.GetWindowText(edit.m_hWnd).SharesBufferWith(set)) << "unedited, not copied";
    desk.SendMessage(edit.m_hWnd, WM_CHAR, 'x', 0);
    EXPECT_NE(std::find(edit.received.begin(), edit.received.end(), WM_CHAR), edit.received.end());
    EXPECT_NE(desk.GetWindowText(edit.m_hWnd).ToU16().find(u'x'), std::u16string::npos)
        << "typed into, the control's own text";

    // The dialog's own colour paints its background.
    HDC dc = ::GetDC(H(probe.m_hWnd));
    const auto brush = reinterpret_cast<HBRUSH>(
        desk.SendMessage(probe.m_hWnd, WM_CTLCOLORDLG, reinterpret_cast<uintptr_t>(dc),
                         static_cast<intptr_t>(probe.m_hWnd)));
    ::ReleaseDC(H(probe.m_hWnd), dc);
    LOGBRUSH logBrush{};
    ASSERT_TRUE(brush && ::GetObjectW(brush, sizeof logBrush, &logBrush));
    EXPECT_EQ(logBrush.lbColor, 0x00336699u);

    const WindowHandle dialog = probe.m_hWnd;
    ::DestroyWindow(H(dialog));
    EXPECT_EQ(probe.m_hWnd, kNoWindow);
    EXPECT_EQ(edit.m_hWnd, kNoWindow);
}

// The main window is repainted in a new group colour: its background covers the edit control
// (a dialog does not clip its children), which must then draw itself again, text and frame.
TEST_F(Win32BackendTest, ControlsPaintAgainWhenTheirDialogIsRepainted) {
    Probe probe(desk);
    ASSERT_NE(desk.CreateDialogWindow(probe, kProbeTemplate, kNoWindow), kNoWindow);
    ControlProbe edit(desk);
    desk.SubclassDlgItem(edit, 1000, probe.m_hWnd);
    ::ShowWindow(H(probe.m_hWnd), SW_SHOWNOACTIVATE);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        probe.received.clear();
        edit.received.clear();
        desk.InvalidateRect(probe.m_hWnd, true);
        MSG msg;
        for (int i = 0; i < 100 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            ::DispatchMessageW(&msg);
        }
        EXPECT_TRUE(probe.Received(WM_PAINT));
        EXPECT_NE(std::find(edit.received.begin(), edit.received.end(), WM_PAINT),
                  edit.received.end());
    }
    ::DestroyWindow(H(probe.m_hWnd));
}

TEST_F(Win32BackendTest, ModalRunsPreTranslateKeysAndEndWithTheirResult) {
    struct Case {
        bool consume;
        int result;
    };
    // Escape in the edit: consumed by the dialog, or turned into IDCANCEL by the dialog
    // manager.
    for (const Case c : {Case{true, IDOK}, Case{false, IDCANCEL}}) {
        SCOPED_TRACE(c.consume);
        Probe probe(desk);
        probe.consumeKeys = c.consume;
        probe.onInit = [&](Probe& self) {
            HWND edit = ::GetDlgItem(H(self.m_hWnd), 1000);
            ::PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 1);
            // OK comes after whatever the key made the dialog manager post.
            ::PostMessageW(H(self.m_hWnd), kPostOk, 0, 0);
        };
        EXPECT_EQ(desk.DoModal(probe, kProbeTemplate, kNoWindow), c.result);
        EXPECT_EQ(probe.keysSeen, std::vector<uint32_t>{VK_ESCAPE});
        EXPECT_TRUE(probe.Received(WM_DESTROY));
        EXPECT_EQ(probe.m_hWnd, kNoWindow);
    }
}

TEST_F(Win32BackendTest, EndOfSessionClosesTheMainWindowBeforeAnswering) {
    Probe probe(desk);
    probe.onInit = [](Probe& self) {
        ::PostMessageW(H(self.m_hWnd), WM_QUERYENDSESSION, 0, 0);
        ::PostMessageW(H(self.m_hWnd), WM_ENDSESSION, TRUE, 0);
    };
    EXPECT_EQ(desk.DoModal(probe, kProbeTemplate, kNoWindow), IDCANCEL);
    // The window went (its shut-down ran) while the system waited for the answer.
    EXPECT_TRUE(probe.Received(WM_QUERYENDSESSION));
    EXPECT_TRUE(probe.Received(WM_DESTROY));
    EXPECT_EQ(desk.MainWindow(), nullptr);
    // Nobody is left to read a message box.
    EXPECT_EQ(desk.MessageBox(kNoWindow, u"unseen", u"Kestrio", MB_OK), IDOK);
}

TEST_F(Win32BackendTest, TheTrayIconComesBackWhenTheShellStartsAgain) {
    Probe probe(desk);
    bool readded = false;
    probe.onInit = [&](Probe& self) {
        NotifyIconData icon;
        icon.hWnd = self.m_hWnd;
        icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        icon.uCallbackMessage = Msg::TrayCallback;
        icon.hIcon = Res::Icon;
        icon.szTip = u"Kestrio";
        ASSERT_TRUE(desk.Shell_NotifyIcon(NIM_ADD, icon));
        NOTIFYICONDATAW gone{};
        gone.cbSize = sizeof gone;
        gone.hWnd = H(self.m_hWnd);
        // The shell forgets the icon, as a restarted one would, and says it started.
        ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &gone));
        ::SendMessageW(H(self.m_hWnd), ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        readded = ::Shell_NotifyIconW(NIM_DELETE, &gone) != 0;
        self.EndDialog(IDOK);
    };
    EXPECT_EQ(desk.DoModal(probe, kProbeTemplate, kNoWindow), IDOK);
    EXPECT_TRUE(readded);
}

// ---- The main window's edit control ------------------------------------------------------------

// The probe dialog with its multi-line edit control bound as the main window binds it.
class EditRig {
public:
    explicit EditRig(Win32Desktop& desk) : desk(desk), probe(desk), edit(desk) {
        desk.CreateDialogWindow(probe, kProbeTemplate, kNoWindow);
        desk.SubclassDlgItem(edit, 1000, probe.m_hWnd);
    }
    ~EditRig() { ::DestroyWindow(H(probe.m_hWnd)); }
    EditRig(const EditRig&) = delete;
    EditRig& operator=(const EditRig&) = delete;

    HWND Control() const { return H(edit.m_hWnd); }
    // The caret to a place in what the control shows.
    void Caret(size_t at) { ::SendMessageW(Control(), EM_SETSEL, at, at); }
    void CaretToEnd() { Caret(static_cast<size_t>(::GetWindowTextLengthW(Control()))); }
    // Keys as the control gets them: characters, Backspace (0x08) and Enter ('\r').
    void Type(std::u16string_view typed) {
        for (const char16_t c : typed) {
            ::SendMessageW(Control(), WM_CHAR, c, 1);
        }
    }
    std::u16string Text() { return desk.GetWindowText(edit.m_hWnd).ToU16(); }
    size_t Notified(uint32_t code) const {
        return static_cast<size_t>(std::count_if(probe.commands.begin(), probe.commands.end(),
                                                 [&](uint32_t c) { return c == code; }));
    }

    Win32Desktop& desk;
    struct CommandProbe : Probe {
        using Probe::Probe;
        intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
            if (message == WM_COMMAND && LoWord(wParam) == 1000) {
                commands.push_back(HiWord(wParam));
            }
            return Probe::WindowProc(message, wParam, lParam);
        }
        std::vector<uint32_t> commands;
    } probe;
    ControlProbe edit;
};

// The control breaks lines only at CR LF and holds no NUL: it is shown a form of the text
// that it can draw, and what the user changes there changes only that part of the text.
// Every other NUL, lone CR or LF and lone surrogate stays as it was, after each of several
// edits and after undoing one.
TEST_F(Win32BackendTest, TheEditControlChangesOnlyWhatTheUserEdits) {
    const std::u16string mixed(
        u"A\xDC80"
        u"B|\0|\nx\ry\r\nz\xD800",
        14);
    struct Case {
        std::u16string set;
        std::function<void(EditRig&)> edit;
        std::u16string expected;
    };
    const Case cases[] = {
        {mixed,
         [](EditRig& r) {
             r.CaretToEnd();
             r.Type(u"q");
         },
         mixed + u"q"},
        {mixed, [](EditRig& r) { r.Type(u"q"); }, u"q" + mixed},
        // Shown "x\r\ny": Enter after x is a new CR LF before the lone LF.
        {u"x\ny",
         [](EditRig& r) {
             r.Caret(1);
             r.Type(u"\r");
         },
         u"x\r\n\ny"},
        // Backspace at the start of the second line takes the lone LF.
        {u"x\ny\rz",
         [](EditRig& r) {
             r.Caret(3);
             r.Type(u"\x08");
         },
         u"xy\rz"},
        // The NUL's mark typed beside it is the user's character, in its place.
        {std::u16string(u"a\0b", 3),
         [](EditRig& r) {
             r.Caret(1);
             r.Type(u"\x2400");
         },
         std::u16string(u"a\x2400\0b", 4)},
        // Edits far apart leave what lies between them.
        {u"1\n2\r3",
         [](EditRig& r) {
             r.CaretToEnd();
             r.Type(u"a");
             r.Caret(0);
             r.Type(u"b");
             r.Caret(4);
             r.Type(u"\x08");
         },
         u"b12\r3a"},
        {mixed,
         [](EditRig& r) {
             r.Caret(2);
             r.Type(u"typed");
             ::SendMessageW(r.Control(), WM_UNDO, 0, 0);
         },
         mixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(ToUtf8(c.expected)));
        EditRig rig(desk);
        rig.desk.SetWindowText(rig.edit.m_hWnd, SharedText(c.set));
        EXPECT_EQ(rig.Text(), c.set);
        // Each break of the text, of whatever kind, ends a line on screen.
        size_t lines = 1;
        for (size_t i = 0; i < c.set.size(); ++i) {
            if (c.set[i] == u'\n' || (c.set[i] == u'\r' && c.set.substr(i, 2) != u"\r\n")) {
                ++lines;
            }
        }
        EXPECT_EQ(static_cast<size_t>(::SendMessageW(rig.Control(), EM_GETLINECOUNT, 0, 0)), lines);
        c.edit(rig);
        EXPECT_EQ(rig.Text(), c.expected);
        EXPECT_GT(rig.Notified(EN_CHANGE), 0u);
    }
}

// A change the rule refuses is taken back at once: the control shows what it showed, the
// text is as it was, and the dialog hears EN_MAXTEXT instead of EN_CHANGE.
TEST_F(Win32BackendTest, TheEditControlTakesBackAChangeItsRuleRefuses) {
    EditRig rig(desk);
    desk.SetEditTextRule(rig.edit.m_hWnd, [](const std::function<std::u16string()>& changed) {
        return changed().size() <= 5;
    });
    desk.SetWindowText(rig.edit.m_hWnd, SharedText(u"a\nb"));
    rig.CaretToEnd();
    rig.Type(u"c");
    EXPECT_EQ(rig.Text(), u"a\nbc");
    EXPECT_EQ(rig.Notified(EN_CHANGE), 1u);
    rig.Type(u"de");
    EXPECT_EQ(rig.Text(), u"a\nbcd");
    rig.Type(u"\r");
    EXPECT_EQ(rig.Text(), u"a\nbcd");
    EXPECT_EQ(rig.Notified(EN_MAXTEXT), 2u);
    wchar_t shown[16] = {};
    ::GetWindowTextW(rig.Control(), shown, 16);
    EXPECT_EQ(std::wstring(shown), L"a\r\nbcd");
    rig.Type(u"\x08");
    EXPECT_EQ(rig.Text(), u"a\nbc");
}

// ---- Text, time, clipboard names
// -----------------------------------------------------------------

TEST_F(Win32BackendTest, EightBitTextIsUtf8BothWays) {
    const std::u16string text = u"caf\u00e9 \u65e5\u672c \U0001F600 \u0410";
    const std::string bytes = desk.WideCharToMultiByte(text);
    EXPECT_EQ(bytes, "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xd0\x90");
    EXPECT_EQ(desk.MultiByteToWideChar(bytes), text);
    // Bytes that are not UTF-8 come back as they were.
    EXPECT_EQ(desk.MultiByteToWideChar("a\xff"
                                       "b"),
              u"a\xDCFF"
              u"b");
    EXPECT_EQ(desk.WideCharToMultiByte(u"a\xDCFF"
                                       u"b"),
              "a\xff"
              "b");
}

// The data file keeps a template's units: every text of up to three units drawn from
// characters, surrogates of every kind and escaped bytes comes back unit for unit, and
// bytes come back as they were, surrogates' forms and their pairs included.
TEST_F(Win32BackendTest, EightBitTextKeepsUnpairedSurrogatesAndBytes) {
    const char16_t alphabet[] = {u'a',   0xE9,   0x4E2D, 0xD800, 0xDBFF, 0xDC00,
                                 0xDC7F, 0xDC80, 0xDCFF, 0xDD00, 0xDFFF};
    std::u16string text;
    for (const char16_t a : alphabet) {
        for (const char16_t b : alphabet) {
            for (const char16_t c : alphabet) {
                for (const std::u16string& t :
                     {std::u16string{a}, std::u16string{a, b}, std::u16string{a, b, c}}) {
                    ASSERT_EQ(desk.MultiByteToWideChar(desk.WideCharToMultiByte(t)), t);
                }
            }
        }
    }
    const std::string bytes[] = {"\xED\xA0\x80", "\xED\xA0\x80\xED\xB0\x80", "\xED\xB2\x80",
                                 "x\xED\xA0", "\xF0\x90\x80\x80\xED\xBF\xBF"};
    for (const std::string& b : bytes) {
        EXPECT_EQ(desk.WideCharToMultiByte(desk.MultiByteToWideChar(b)), b);
    }
    EXPECT_EQ(desk.MultiByteToWideChar("a\xED\xA0\x80z"), u"a\xD800z");
}

TEST_F(Win32BackendTest, LocalTimeIsHoursAndMinutes) {
    const std::optional<std::u16string> now = desk.FormatLocalTime(desk.Now(), "%H:%M");
    ASSERT_TRUE(now);
    ASSERT_EQ(now->size(), 5u);
    EXPECT_EQ((*now)[2], u':');
    // Before 1970 the system's local time has no answer: the brackets stay empty.
    EXPECT_EQ(desk.FormatLocalTime(-100000, "%H:%M"), std::nullopt);
}

TEST_F(Win32BackendTest, ClipboardFormatsHaveTheirNames) {
    EXPECT_EQ(ClipboardFormatName(CF_HDROP), "CF_HDROP");
    EXPECT_EQ(ClipboardFormatName(CF_UNICODETEXT), "CF_UNICODETEXT");
    const UINT registered = ::RegisterClipboardFormatW(L"Kestrio Test \u00e9");
    EXPECT_EQ(ClipboardFormatName(registered), "Kestrio Test \xc3\xa9");
    EXPECT_EQ(ClipboardFormatName(0x0300), "768");
}

// Another program holds the clipboard open for a moment: a write waits it out, a read
// does not wait (the reader tries again on its next tick).
TEST_F(Win32BackendTest, AWriteWaitsOutABriefHolderAndAReadDoesNot) {
    auto holdFor = [](DWORD ms) {
        HANDLE opened = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread holder([=] {
            HWND own = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         nullptr, nullptr);
            if (::OpenClipboard(own)) {
                ::SetEvent(opened);
                ::Sleep(ms);
                ::CloseClipboard();
            }
            ::DestroyWindow(own);
        });
        EXPECT_EQ(::WaitForSingleObject(opened, 2000), WAIT_OBJECT_0);
        ::CloseHandle(opened);
        return holder;
    };
    WindowHandle reader = reinterpret_cast<WindowHandle>(::CreateWindowExW(
        0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));

    std::thread holder = holdFor(1);
    EXPECT_TRUE(desk.OpenClipboard(kNoWindow));
    desk.CloseClipboard();
    holder.join();

    holder = holdFor(2000);
    EXPECT_FALSE(desk.OpenClipboard(reader));
    EXPECT_FALSE(desk.OpenClipboard(kNoWindow)) << "a long hold still fails the write";
    holder.join();
    ::DestroyWindow(reinterpret_cast<HWND>(reader));
}

// ---- Timers and their holds --------------------------------------------------------------------

// A hidden dialog with the program's timer, which it holds on its second tick as the program
// holds an idle one.
class TickProbe : public CDialog {
public:
    using CDialog::CDialog;
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == WM_TIMER && wParam == 0) {
            tickMs.push_back(::GetTickCount64());
            skipped += platform.TakeHeldTicks(m_hWnd, 0);
            if (tickMs.size() == 2) {
                platform.HoldTimer(m_hWnd, 0, holdMaxMs, untilScreensChange);
            }
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    uint32_t holdMaxMs = 0;
    bool untilScreensChange = false;
    std::vector<ULONGLONG> tickMs;
    uint32_t skipped = 0;
};

// Handles the thread's messages for `ms`, or until `done`.
void RunMessages(
    DWORD ms, const std::function<bool()>& done = [] { return false; }) {
    const ULONGLONG end = ::GetTickCount64() + ms;
    while (!done() && ::GetTickCount64() < end) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

class Win32HoldTest : public Win32BackendTest {
protected:
    void StartTicking(uint32_t holdMaxMs, bool untilScreensChange) {
        probe.holdMaxMs = holdMaxMs;
        probe.untilScreensChange = untilScreensChange;
        ASSERT_NE(desk.CreateDialogWindow(probe, kProbeTemplate, kNoWindow), kNoWindow);
        ASSERT_TRUE(desk.SetTimer(probe.m_hWnd, 0, 100));
        RunMessages(10000, [this] { return probe.tickMs.size() >= 2; });
        ASSERT_EQ(probe.tickMs.size(), 2u);
    }
    void NextTick() {
        RunMessages(10000, [this] { return probe.tickMs.size() >= 3; });
        ASSERT_EQ(probe.tickMs.size(), 3u);
    }
    void TearDown() override {
        if (probe.m_hWnd != kNoWindow) {
            ::DestroyWindow(H(probe.m_hWnd));
        }
    }

    TickProbe probe{desk};
};

// Held until the screens change, the timer rests past its limit until a message comes, and
// counts the periods it skipped.
TEST_F(Win32HoldTest, AHeldTimerRestsUntilSomethingHappens) {
    desk.holdWatch = Win32Desktop::HoldWatch::Input;
    StartTicking(100, true);
    RunMessages(1000);
    EXPECT_EQ(probe.tickMs.size(), 2u) << "a tick while held";
    desk.PostMessage(probe.m_hWnd, WM_NULL, 0, 0);
    NextTick();
    EXPECT_GE(probe.skipped, 9u);
}

// Held for 300 ms, the timer comes back by itself on the fourth period.
TEST_F(Win32HoldTest, AHeldTimerComesBackAtItsLimit) {
    desk.holdWatch = Win32Desktop::HoldWatch::Input;
    StartTicking(300, false);
    NextTick();
    EXPECT_GE(probe.tickMs[2] - probe.tickMs[1], 380u);
    EXPECT_GE(probe.skipped, 3u);
}

// Where input does not tell of every pointer move, a held timer looks at the cursor on each
// firing and skips the firing while it stays put.
TEST_F(Win32HoldTest, AWatchingTimerWakesWhenTheCursorMoves) {
    desk.holdWatch = Win32Desktop::HoldWatch::InputAndCursor;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    StartTicking(60000, true);
    RunMessages(600);
    EXPECT_EQ(probe.tickMs.size(), 2u) << "a tick while the cursor stayed put";
    ::SetCursorPos(cursor.x + 7, cursor.y + 3);
    NextTick();
    EXPECT_GE(probe.skipped, 5u);
    ::SetCursorPos(cursor.x, cursor.y);
}

// ---- The data file
// -------------------------------------------------------------------------------

class Win32FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"kestrio-files-" + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(folder.c_str(), nullptr);
        path = folder + L"\\Kestrio.dat";
    }
    void TearDown() override {
        WIN32_FIND_DATAW found{};
        HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = folder + L"\\" + found.cFileName;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    ::RemoveDirectoryW(name.c_str());
                } else {
                    ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
                    ::DeleteFileW(name.c_str());
                }
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryW(folder.c_str());
    }
    std::vector<std::wstring> Names() {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found{};
        HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") {
                    names.push_back(name);
                }
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void Write(const std::wstring& name, const std::string& bytes) {
        HANDLE file = ::CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
    }

    std::wstring folder;
    std::wstring path;
};

TEST_F(Win32FilesTest, ReplacingLeavesTheNewFileWholeAndNothingElse) {
    EXPECT_FALSE(PathExists(path));
    EXPECT_EQ(ReadWholeFile(path), std::nullopt);
    ASSERT_TRUE(ReplaceFileAtomically(path, "first\r\n"));
    EXPECT_EQ(ReadWholeFile(path), "first\r\n");
    const std::string big(3 << 20, 'k');
    ASSERT_TRUE(ReplaceFileAtomically(path, big));
    EXPECT_EQ(ReadWholeFile(path), big);
    ASSERT_TRUE(ReplaceFileAtomically(path, ""));
    EXPECT_EQ(ReadWholeFile(path), "");
    EXPECT_TRUE(PathExists(path));
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"Kestrio.dat"});
}

TEST_F(Win32FilesTest, AFailedReplaceKeepsWhatWasThereAndRemovesItsPart) {
    // Something that cannot be replaced by a file stands at the name.
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
    EXPECT_TRUE(PathExists(path));
    EXPECT_FALSE(ReplaceFileAtomically(path, "lost"));
    EXPECT_EQ(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"Kestrio.dat"});
}

TEST_F(Win32FilesTest, LeftoversOfEndedProcessesGoAtStart) {
    const unsigned long self = ::GetCurrentProcessId();
    const unsigned long ended = 0xFFFFFFF0;  // no process has this number
    const std::wstring base = L"Kestrio.dat.tmp.";
    Write(base + std::to_wstring(ended) + L".0", "half");
    Write(base + std::to_wstring(self) + L".7", "mine");
    Write(base + L"notanumber.1", "other");
    Write(base + std::to_wstring(ended) + L".2.bak", "other");
    RemoveStaleTemporaries(path);
    std::vector<std::wstring> kept = {base + std::to_wstring(ended) + L".2.bak",
                                      base + std::to_wstring(self) + L".7", base + L"notanumber.1"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(), kept);
    EXPECT_EQ(TemporaryName(path, 12, 3), path + L".tmp.12.3");
}

TEST_F(Win32FilesTest, AFileInTheAnsiCodePageKeepsItsCharacters) {
    // UTF-8 is taken as it is.
    EXPECT_EQ(TextAsUtf8("caf\xc3\xa9\r\n"), "caf\xc3\xa9\r\n");
    // Anything else was written in the ANSI code page.
    const std::string ansi = "0:1:caf\xe9\r\n";
    wchar_t wide[16] = {};
    const int units =
        ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide, 16);
    const std::string converted = TextAsUtf8(ansi);
    EXPECT_EQ(converted, Utf8OfWide(wide, static_cast<size_t>(units)));
    if (::GetACP() == 1252) {
        EXPECT_EQ(converted, "0:1:caf\xc3\xa9\r\n");
    }
    Write(L"Kestrio.dat", ansi);
    Win32Desktop desk(::GetModuleHandleW(nullptr));
    const std::string name = Utf8OfWide(path.c_str(), path.size());
    EXPECT_EQ(desk.ReadFile(name), converted);
    EXPECT_TRUE(desk.FileExists(name));
    EXPECT_FALSE(desk.FileExists(name + ".missing"));
}

}  // namespace
}  // namespace kestrio::win32
