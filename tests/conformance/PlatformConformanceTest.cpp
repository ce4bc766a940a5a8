// One set of tests of the desktop services, run against the simulated desktop and against
// a real desktop: X11 under Xvfb, or Win32 under Wine (the Windows build), so that the
// simulation the behaviour tests rely on cannot drift from the real desktops.
//
// Each backend comes with a fixture that plays the rest of the desktop: another program
// that copies and pastes, holds the clipboard, owns a window and takes a keystroke; and a
// way to let the desktop deliver what is pending. The fixtures' traits are the one place
// where the suite says what a real desktop does differently from the simulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#include "ForeignWin32.h"
#include "Win32Desktop.h"
#else
#include <xcb/shape.h>
#include <QApplication>

#include "ClipboardFormats.h"
#include "ForeignX11.h"
#include "X11Desktop.h"
#endif
#ifdef KESTRIO_CONFORMANCE_WAYLAND
#include <QProcess>
#include <QTemporaryFile>

#include "WaylandClipboard.h"
#include "WaylandConnection.h"
#endif

#include "SimDesktop.h"
#include "shell/Text.h"
#include "shell/Wnd.h"

namespace kestrio::conformance {
namespace {

// A window of the program that records every message it receives.
class Recorder : public CDialog {
public:
    using CDialog::CDialog;
    struct Message {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        received.push_back({message, wParam, lParam});
        if (message == Msg::DrawClipboard && onDrawClipboard) {
            onDrawClipboard();
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    int Count(uint32_t message) const {
        return static_cast<int>(
            std::count_if(received.begin(), received.end(),
                          [&](const Message& m) { return m.message == message; }));
    }
    std::optional<Message> Last(uint32_t message) const {
        for (auto it = received.rbegin(); it != received.rend(); ++it) {
            if (it->message == message) {
                return *it;
            }
        }
        return std::nullopt;
    }
    std::vector<Message> received;
    // Runs inside the change notification, as a viewer that reads at once would.
    std::function<void()> onDrawClipboard;
};

constexpr ControlTemplate kTestControls[] = {
    {1000, ControlKind::Edit, u"", 2, 2, 100, 30,
     Style::Child | Style::Visible | Style::Border | Style::TabStop | Style::EsMultiline, 0},
};
const DialogTemplate kTestWindow = {
    900,
    0,
    0,
    120,
    40,
    Style::Popup | Style::Visible | Style::ThickFrame | Style::DsSetFont,
    0,
    u"",
    u"MS UI Gothic",
    9,
    kTestControls};

// ---- The simulated desktop ----------------------------------------------------------------

struct SimBackend {
    // What this desktop does that X11 does not.
    static constexpr bool kViewerChain = true;  // foreign viewers, a next member, relinking
    static constexpr bool kHolderBlocksWriting =
        true;  // a program holding the clipboard blocks writes
    static constexpr bool kSelectionTransfers = false;  // no owner answers in pieces

    sim::SimDesktop desk;

    bool Available() const { return true; }
    Platform& P() { return desk; }
    void CopyText(const std::u16string& text) { desk.CopyText(text); }
    void CopyFiles(const std::vector<std::u16string>& paths) { desk.CopyFiles(paths); }
    uint32_t CopyOtherFormat() {
        desk.CopyFormats({49161});
        return 49161;
    }
    void HoldClipboard() { desk.HoldClipboard(); }
    void ReleaseClipboard() { desk.ReleaseClipboard(); }
    // The simulated clipboard takes a copy's data whole, at once.
    void CopyTextSlowly(const std::u16string& text) { desk.CopyText(text); }
    WindowHandle AddForeignViewer() { return desk.AddForeignViewer(); }
    int DrawClipboardsOf(WindowHandle viewer) { return desk.DrawClipboardReceived(viewer); }
    WindowHandle ChainHead() { return desk.ChainHead(); }
    std::optional<std::u16string> Pasted() { return desk.ClipboardText(); }
    bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 50 && !done(); ++i) {
            desk.Advance(20);
        }
        return done();
    }
    void LetTimePass() { desk.Advance(300); }
    void TakeHotKey(uint32_t modifiers, uint32_t vk) { desk.TakeHotKey(modifiers, vk); }
    void PressHotKey(uint32_t modifiers, uint32_t vk) { desk.PressHotKey(modifiers, vk); }
    WindowHandle ForeignWindow() { return desk.CreateForeignWindow("other"); }
    void UserActivates(WindowHandle window) { desk.Activate(window); }
    std::optional<uint8_t> Opacity(WindowHandle window) { return desk.Window(window).alpha; }
    bool InputTransparent(WindowHandle window) {
        return desk.Window(window).exStyle & ExStyle::Transparent;
    }
};

// ---- The X11 desktop ------------------------------------------------------------------------

#ifndef _WIN32
struct X11Backend {
    static constexpr bool kViewerChain = false;
    // No program holds an X selection open: only reading waits for its owner.
    static constexpr bool kHolderBlocksWriting = false;
    static constexpr bool kSelectionTransfers = true;

    std::unique_ptr<x11::X11Desktop> desk = MakeDesk();
    ForeignX11 other;

    static std::unique_ptr<x11::X11Desktop> MakeDesk() {
        std::unique_ptr<x11::X11Desktop> made = qApp ? x11::X11Desktop::Create() : nullptr;
        if (made) {
            // Owners that stop answering are given up soon, so that the tests are quick.
            made->ClipboardImpl().stallLimit = std::chrono::milliseconds(1000);
        }
        return made;
    }

    bool Available() const { return desk != nullptr && other.Connected(); }
    Platform& P() { return *desk; }
    void Pump() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        desk->ProcessXEvents();
    }
    // `owner` copies, and the desktop reads what it offers: until then the program sees
    // the clipboard as it was.
    void Offer(ForeignX11& owner, std::vector<std::pair<std::string, std::string>> targets) {
        x11::X11Clipboard& clipboard = desk->ClipboardImpl();
        const uint64_t seen = clipboard.OffersSeen();
        owner.Own(std::move(targets));
        WaitFor([&] { return clipboard.OffersSeen() > seen && !clipboard.Reading(); });
    }
    void CopyText(const std::u16string& text) {
        Offer(other, {{"UTF8_STRING", ToUtf8(text)}, {"STRING", x11::Utf8ToLatin1(ToUtf8(text))}});
    }
    void CopyTextSlowly(const std::u16string& text) {
        other.Own({{"UTF8_STRING", ToUtf8(text)}}, ForeignX11::Answer::Slowly);
    }
    static std::string UriList(const std::vector<std::u16string>& paths) {
        std::string list;
        for (const std::u16string& path : paths) {
            list += "file://";
            for (const char c : ToUtf8(path)) {
                if (c == ' ') {
                    list += "%20";
                } else {
                    list += c;
                }
            }
            list += "\r\n";
        }
        return list;
    }
    void CopyFiles(const std::vector<std::u16string>& paths) {
        Offer(other, {{"text/uri-list", UriList(paths)}});
    }
    uint32_t CopyOtherFormat() {
        Offer(other, {{"image/png", std::string(8, '\x5A')}});
        return x11::FormatNumberOfTarget("image/png");
    }
    // An owner that never answers holds the clipboard once it is given up.
    bool OpensForReading() {
        const bool opened = desk->ClipboardImpl().Open(true);
        desk->ClipboardImpl().Close();
        return opened;
    }
    void HoldClipboard() {
        other.Own({{"UTF8_STRING", "held"}}, ForeignX11::Answer::Never);
        WaitFor([&] { return !OpensForReading(); });
    }
    void ReleaseClipboard() { Offer(other, {{"UTF8_STRING", "released"}}); }
    std::optional<std::u16string> Pasted() {
        const std::optional<std::string> bytes = other.Paste([this] { Pump(); });
        if (!bytes) {
            return std::nullopt;
        }
        return FromUtf8(*bytes);
    }
    bool WaitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    void LetTimePass() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void TakeHotKey(uint32_t modifiers, uint32_t vk) {
        other.GrabKey(x11::X11Keyboard::XModifiers(modifiers), *x11::KeySymOfVk(vk));
    }
    void PressHotKey(uint32_t modifiers, uint32_t vk) {
        std::vector<uint32_t> held;
        if (modifiers & Mod::Control) {
            held.push_back(0xffe3);  // Control_L
        }
        if (modifiers & Mod::Alt) {
            held.push_back(0xffe9);  // Alt_L
        }
        if (modifiers & Mod::Shift) {
            held.push_back(0xffe1);  // Shift_L
        }
        other.Type(held, *x11::KeySymOfVk(vk));
    }
    WindowHandle ForeignWindow() { return other.NewWindow(); }
    void UserActivates(WindowHandle window) { other.Activate(static_cast<xcb_window_t>(window)); }
    std::optional<uint8_t> Opacity(WindowHandle window) {
        xcb_connection_t* c = desk->Connection().conn;
        x11::ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, desk->NativeWindow(window),
                             desk->Connection().atoms.netWmWindowOpacity, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (!reply || xcb_get_property_value_length(reply.get()) != 4) {
            return std::nullopt;
        }
        return static_cast<uint8_t>(*static_cast<uint32_t*>(xcb_get_property_value(reply.get())) /
                                    0x01010101u);
    }
    bool InputTransparent(WindowHandle window) {
        xcb_connection_t* c = desk->Connection().conn;
        x11::ReplyPtr<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
            c, xcb_shape_get_rectangles(c, desk->NativeWindow(window), XCB_SHAPE_SK_INPUT),
            nullptr));
        return reply && reply->rectangles_len == 0;
    }
};
#endif

#ifdef KESTRIO_CONFORMANCE_WAYLAND
// ---- The X11 desktop beside a Wayland compositor, its clipboard through data-control -------
// (run under a headless sway, see tests/wayland). Its windows, keys and focus are the
// compositor's business there (tests/wayland/session.sh): only the clipboard is tested.

// Another program's clipboard, on data-control (tests/wayland/WlOwner.cpp), answering as told.
class WaylandOwner {
public:
    ~WaylandOwner() {
        if (process) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    void Own(std::vector<std::pair<std::string, std::string>> targets,
             ForeignX11::Answer answer = ForeignX11::Answer::Normally) {
        static const char* const kAnswers[] = {"whole", "slowly", "never", "halfway"};
        QStringList arguments = {"offer", kAnswers[static_cast<int>(answer)]};
        // The data goes by a file: an argument holds at most 128 KiB.
        files.clear();
        for (const auto& [type, data] : targets) {
            files.push_back(std::make_unique<QTemporaryFile>());
            EXPECT_TRUE(files.back()->open()) << "a temporary file for the offer";
            files.back()->write(data.data(), static_cast<qint64>(data.size()));
            files.back()->flush();
            arguments << QString::fromStdString(type) << "@" + files.back()->fileName();
        }
        auto next = std::make_unique<QProcess>();
        next->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const char* path = std::getenv("KESTRIO_WL_OWNER");
        next->start(path ? path : "kestrio_wl_owner", arguments);
        // "ready": the selection is set.
        next->waitForReadyRead(5000);
        // The owner it replaces ends by itself once the compositor cancels its offer.
        if (process) {
            process->waitForFinished(2000);
        }
        process = std::move(next);
    }

private:
    std::unique_ptr<QProcess> process;
    std::vector<std::unique_ptr<QTemporaryFile>> files;
};

struct WaylandBackend : X11Backend {
    static constexpr bool kXWayland = true;

    std::unique_ptr<wayland::WaylandConnection> wl = wayland::WaylandConnection::Connect();
    std::unique_ptr<wayland::WaylandClipboard> clipboard = MakeClipboard();
    // Shadows the X program: the other program copies on the compositor's clipboard.
    WaylandOwner other;

    std::unique_ptr<wayland::WaylandClipboard> MakeClipboard() {
        if (!desk || !wl || !wl->DataControl()) {
            return nullptr;
        }
        auto made = std::make_unique<wayland::WaylandClipboard>(
            *wl, [this] { desk->AnnounceClipboardChange(); });
        made->stallLimit = std::chrono::milliseconds(1000);
        desk->UseClipboard(*made);
        return made;
    }
    bool Available() const { return desk && clipboard && clipboard->Available(); }
    void Offer(std::vector<std::pair<std::string, std::string>> targets) {
        const uint64_t seen = clipboard->OffersSeen();
        other.Own(std::move(targets));
        WaitFor([&] { return clipboard->OffersSeen() > seen && !clipboard->Reading(); });
    }
    void CopyText(const std::u16string& text) {
        Offer({{"text/plain;charset=utf-8", ToUtf8(text)}});
    }
    void CopyTextSlowly(const std::u16string& text) {
        other.Own({{"text/plain;charset=utf-8", ToUtf8(text)}}, ForeignX11::Answer::Slowly);
    }
    void CopyFiles(const std::vector<std::u16string>& paths) {
        Offer({{"text/uri-list", UriList(paths)}});
    }
    uint32_t CopyOtherFormat() {
        Offer({{"image/png", std::string(8, '\x5A')}});
        return x11::FormatNumberOfTarget("image/png");
    }
    bool OpensForReading() {
        const bool opened = clipboard->Open(true);
        clipboard->Close();
        return opened;
    }
    void HoldClipboard() {
        other.Own({{"text/plain;charset=utf-8", "held"}}, ForeignX11::Answer::Never);
        WaitFor([&] { return !OpensForReading(); });
    }
    void ReleaseClipboard() { Offer({{"text/plain;charset=utf-8", "released"}}); }
    // What wl-paste reads, while the program serves it.
    std::optional<std::u16string> Pasted() {
        QProcess paste;
        paste.start("wl-paste", {"--no-newline"});
        if (!paste.waitForStarted(5000) ||
            !WaitFor([&] { return paste.state() == QProcess::NotRunning; }) ||
            paste.exitCode() != 0) {
            return std::nullopt;
        }
        return FromUtf8(paste.readAllStandardOutput().toStdString());
    }
};
using RealBackend = WaylandBackend;
constexpr const char* kRealBackendName = "Wayland";
#elif !defined(_WIN32)
using RealBackend = X11Backend;
constexpr const char* kRealBackendName = "X11";
#endif

// The X desktop on XWayland, where only the clipboard is the program's to test.
template <typename Backend>
constexpr bool OnXWayland() {
    if constexpr (requires { Backend::kXWayland; }) {
        return Backend::kXWayland;
    } else {
        return false;
    }
}
#define SKIP_ON_XWAYLAND()                                                                 \
    if (OnXWayland<TypeParam>()) {                                                         \
        GTEST_SKIP() << "windows, keys and focus on XWayland are tested in tests/wayland"; \
    }

#ifdef _WIN32
// ---- The Win32 desktop (under Wine in the tests) ------------------------------------------------

struct Win32Backend {
    // The desktop the simulation imitates: a real viewer chain with other programs in it,
    // and a clipboard that a program holding it open keeps from readers and writers alike.
    // Under Wine the windows are kept from the X window manager (the test runs with
    // KESTRIO_WINE_UNMANAGED): its focus, which comes late, would otherwise take the
    // Windows foreground back from the window a test has just put there. Wine hears of
    // keys only while one of its windows has the X focus, so PressHotKey types through
    // the system's input (SendInput), as a Windows keyboard would.
    static constexpr bool kViewerChain = true;
    static constexpr bool kHolderBlocksWriting = true;
    static constexpr bool kSelectionTransfers = false;  // data is handed over whole

    std::unique_ptr<win32::Win32Desktop> desk =
        std::make_unique<win32::Win32Desktop>(::GetModuleHandleW(nullptr));
    ForeignWin32 other;

    bool Available() const { return true; }
    Platform& P() { return *desk; }
    void Pump() {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    void CopyText(const std::u16string& text) { other.CopyText(text); }
    void CopyFiles(const std::vector<std::u16string>& paths) { other.CopyFiles(paths); }
    uint32_t CopyOtherFormat() {
        return other.CopyRegistered(L"Kestrio Conformance Image", std::string(8, '\x5A'));
    }
    void HoldClipboard() { other.HoldClipboard(); }
    void ReleaseClipboard() { other.CopyText(u"released"); }
    // The Windows clipboard takes a copy's data whole, at once.
    void CopyTextSlowly(const std::u16string& text) { other.CopyText(text); }
    WindowHandle AddForeignViewer() { return reinterpret_cast<WindowHandle>(other.AddViewer()); }
    int DrawClipboardsOf(WindowHandle viewer) {
        return other.DrawClipboardsOf(reinterpret_cast<HWND>(viewer));
    }
    WindowHandle ChainHead() { return reinterpret_cast<WindowHandle>(::GetClipboardViewer()); }
    std::optional<std::u16string> Pasted() { return other.Paste(); }
    bool WaitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Pump();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
        return true;
    }
    void LetTimePass() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) {
            Pump();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
    void TakeHotKey(uint32_t modifiers, uint32_t vk) { other.TakeHotKey(modifiers, vk); }
    void PressHotKey(uint32_t modifiers, uint32_t vk) { ForeignWin32::Type(modifiers, vk); }
    WindowHandle ForeignWindow() { return reinterpret_cast<WindowHandle>(other.NewWindow()); }
    void UserActivates(WindowHandle window) { other.Activate(reinterpret_cast<HWND>(window)); }
    std::optional<uint8_t> Opacity(WindowHandle window) {
        BYTE alpha = 0;
        DWORD flags = 0;
        HWND hwnd = reinterpret_cast<HWND>(window);
        if (!(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) ||
            !::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA)) {
            return std::nullopt;
        }
        return alpha;
    }
    // Whether a click in the middle of the window would reach what lies below it.
    bool InputTransparent(WindowHandle window) {
        HWND hwnd = reinterpret_cast<HWND>(window);
        RECT r{};
        ::GetWindowRect(hwnd, &r);
        const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        HWND hit = ::WindowFromPoint(middle);
        return !hit || ::GetAncestor(hit, GA_ROOT) != hwnd;
    }
};
using RealBackend = Win32Backend;
constexpr const char* kRealBackendName = "Win32";
#endif

template <typename Backend>
class PlatformConformance : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_unique<Backend>();
        if (!backend->Available()) {
            GTEST_SKIP() << "no X display";
        }
        window = std::make_unique<Recorder>(backend->P());
        backend->P().CreateDialogWindow(*window, kTestWindow, kNoWindow);
        ASSERT_NE(window->m_hWnd, kNoWindow);
    }
    void TearDown() override {
        // The desktop goes before the window object that may still be bound to it.
        backend.reset();
        window.reset();
    }

    Platform& P() { return backend->P(); }
    WindowHandle Win() { return window->m_hWnd; }

    // The text the clipboard offers to a reader, or nothing when it offers none.
    std::optional<std::u16string> ReadText() {
        if (!P().OpenClipboard(Win())) {
            ADD_FAILURE() << "the clipboard did not open";
            return std::nullopt;
        }
        std::optional<std::u16string> text;
        if (P().IsClipboardFormatAvailable(Cf::Text)) {
            const ClipboardHandle handle = P().GetClipboardData(Cf::Text);
            if (std::optional<SharedText> locked = handle ? P().GlobalLock(handle) : std::nullopt) {
                text = locked->UpToZero().ToU16();
                P().GlobalUnlock(handle);
            }
        }
        P().CloseClipboard();
        return text;
    }

    bool WriteText(const std::u16string& text) {
        if (!P().OpenClipboard(kNoWindow)) {
            return false;
        }
        P().EmptyClipboard();
        P().SetClipboardData(Cf::Text, SharedText(text));
        P().CloseClipboard();
        return true;
    }

    std::vector<uint32_t> Formats() {
        std::vector<uint32_t> formats;
        if (P().OpenClipboard(Win())) {
            for (uint32_t f = P().EnumClipboardFormats(0); f != 0 && formats.size() < 64;
                 f = P().EnumClipboardFormats(f)) {
                formats.push_back(f);
            }
            P().CloseClipboard();
        }
        return formats;
    }

    std::unique_ptr<Backend> backend;
    std::unique_ptr<Recorder> window;
};

using Backends = ::testing::Types<SimBackend, RealBackend>;
class BackendNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, SimBackend> ? "Sim" : kRealBackendName;
    }
};
TYPED_TEST_SUITE(PlatformConformance, Backends, BackendNames);

TYPED_TEST(PlatformConformance, ReadsTheTextAnotherProgramCopied) {
    this->backend->CopyText(u"h\u00e9llo w\u00f6rld\r\nline two");
    EXPECT_EQ(this->ReadText(), u"h\u00e9llo w\u00f6rld\r\nline two");
    // Another reader's open of the same window is fine; the clipboard closes harmlessly twice.
    EXPECT_TRUE(this->P().OpenClipboard(this->Win()));
    EXPECT_TRUE(this->P().IsClipboardFormatAvailable(Cf::Text));
    EXPECT_FALSE(this->P().IsClipboardFormatAvailable(Cf::HDrop));
    this->P().CloseClipboard();
    this->P().CloseClipboard();
}

TYPED_TEST(PlatformConformance, WritesTextThatOtherProgramsPaste) {
    ASSERT_TRUE(this->WriteText(u"written \u00e0 la main"));
    EXPECT_EQ(this->backend->Pasted(), u"written \u00e0 la main");
    // The program reads its own text back the same.
    EXPECT_EQ(this->ReadText(), u"written \u00e0 la main");
    // An empty text is a text.
    ASSERT_TRUE(this->WriteText(u""));
    EXPECT_EQ(this->backend->Pasted(), u"");
}

TYPED_TEST(PlatformConformance, FileListsComeAsPathsCutToTheBuffer) {
    this->backend->CopyFiles({u"/tmp/a b.txt", u"/home/user/notes"});
    ASSERT_TRUE(this->P().OpenClipboard(this->Win()));
    EXPECT_FALSE(this->P().IsClipboardFormatAvailable(Cf::Text));
    ASSERT_TRUE(this->P().IsClipboardFormatAvailable(Cf::HDrop));
    const ClipboardHandle drop = this->P().GetClipboardData(Cf::HDrop);
    ASSERT_NE(drop, 0u);
    EXPECT_EQ(this->P().DragQueryFileCount(drop), 2u);
    EXPECT_EQ(this->P().DragQueryFile(drop, 0, 512), u"/tmp/a b.txt");
    EXPECT_EQ(this->P().DragQueryFile(drop, 1, 512), u"/home/user/notes");
    // A buffer of five characters holds four and the terminating zero.
    EXPECT_EQ(this->P().DragQueryFile(drop, 1, 5), u"/hom");
    this->P().CloseClipboard();
}

TYPED_TEST(PlatformConformance, ListsTheFormatsItCannotRead) {
    const uint32_t other = this->backend->CopyOtherFormat();
    const std::vector<uint32_t> formats = this->Formats();
    EXPECT_NE(std::find(formats.begin(), formats.end(), other), formats.end());
    EXPECT_EQ(std::find(formats.begin(), formats.end(), Cf::Text), formats.end());
    EXPECT_EQ(this->ReadText(), std::nullopt);
    // The same copy is listed under the same number again.
    this->backend->CopyOtherFormat();
    EXPECT_EQ(this->Formats(), formats);

    this->backend->CopyText(u"text");
    const std::vector<uint32_t> text = this->Formats();
    EXPECT_NE(std::find(text.begin(), text.end(), Cf::Text), text.end());
}

TYPED_TEST(PlatformConformance, TellsTheViewerOfEveryChange) {
    Recorder& w = *this->window;
    // Joining: no next member here, and the current contents are announced at once.
    EXPECT_EQ(this->P().SetClipboardViewer(this->Win()), kNoWindow);
    EXPECT_EQ(w.Count(Msg::DrawClipboard), 1);

    this->backend->CopyText(u"from another program");
    EXPECT_TRUE(this->backend->WaitFor([&] { return w.Count(Msg::DrawClipboard) == 2; }));
    // The program's own write comes back the same way.
    ASSERT_TRUE(this->WriteText(u"from the program"));
    EXPECT_TRUE(this->backend->WaitFor([&] { return w.Count(Msg::DrawClipboard) == 3; }));

    // Leaving stops the notifications until the next join.
    EXPECT_TRUE(this->P().ChangeClipboardChain(this->Win(), kNoWindow));
    this->backend->CopyText(u"unheard");
    this->backend->LetTimePass();
    EXPECT_EQ(w.Count(Msg::DrawClipboard), 3);
    EXPECT_EQ(w.Count(Msg::ChangeCbChain), 0);
}

TYPED_TEST(PlatformConformance, ViewerChainOfOtherPrograms) {
    if constexpr (TypeParam::kViewerChain) {
        const WindowHandle foreign = this->backend->AddForeignViewer();
        EXPECT_EQ(this->P().SetClipboardViewer(this->Win()), foreign);
        EXPECT_EQ(this->backend->ChainHead(), this->Win());
        // The head passes a change on to the member after it, another program's window.
        const int heard = this->backend->DrawClipboardsOf(foreign);
        this->P().SendMessage(foreign, Msg::DrawClipboard, 0, 0);
        EXPECT_EQ(this->backend->DrawClipboardsOf(foreign), heard + 1);
        this->P().ChangeClipboardChain(this->Win(), foreign);
        EXPECT_EQ(this->backend->ChainHead(), foreign);
    } else {
        // X has no chain: every program hears of the changes itself, so joining names no
        // next member even while other programs watch the clipboard, and no window is
        // ever told of another leaving.
        this->backend->CopyText(u"watched");
        EXPECT_EQ(this->P().SetClipboardViewer(this->Win()), kNoWindow);
        EXPECT_TRUE(this->P().ChangeClipboardChain(this->Win(), kNoWindow));
        EXPECT_FALSE(this->P().ChangeClipboardChain(this->Win(), kNoWindow));
        this->backend->LetTimePass();
        EXPECT_EQ(this->window->Count(Msg::ChangeCbChain), 0);
    }
}

TYPED_TEST(PlatformConformance, AClipboardHeldElsewhereDoesNotOpenForReading) {
    this->backend->HoldClipboard();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(this->P().OpenClipboard(this->Win()));
    // The program never waits long on a clipboard it cannot have.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    this->P().CloseClipboard();
    EXPECT_EQ(this->P().OpenClipboard(kNoWindow), !TypeParam::kHolderBlocksWriting);
    this->P().CloseClipboard();
    this->backend->ReleaseClipboard();
    EXPECT_TRUE(this->P().OpenClipboard(this->Win()));
    this->P().CloseClipboard();
}

// A change is announced only once its data can be read: a viewer that reads inside the
// notification gets the new text whole. Until then readers get what was announced before,
// at once, however long the owner takes.
TYPED_TEST(PlatformConformance, AChangeIsAnnouncedOnceItsDataCanBeRead) {
    Recorder& w = *this->window;
    this->backend->CopyText(u"before");
    this->P().SetClipboardViewer(this->Win());
    const int announced = w.Count(Msg::DrawClipboard);
    std::vector<std::optional<std::u16string>> readInside;
    w.onDrawClipboard = [&] { readInside.push_back(this->ReadText()); };

    // Big enough to come in pieces from owners that send it so; numbered lines, so that
    // a lost or repeated piece shows.
    std::u16string big;
    for (int line = 0; big.size() < 300000; ++line) {
        big += u"line " + FromUtf8(std::to_string(line)) + u" of a long copy\r\n";
    }
    this->backend->CopyTextSlowly(big);
    this->backend->LetTimePass();
    if constexpr (TypeParam::kSelectionTransfers) {
        EXPECT_EQ(w.Count(Msg::DrawClipboard), announced);
        EXPECT_EQ(this->ReadText(), u"before");
    }
    ASSERT_TRUE(
        this->backend->WaitFor([&] { return w.Count(Msg::DrawClipboard) == announced + 1; }));
    ASSERT_EQ(readInside.size(), 1u);
    EXPECT_TRUE(readInside[0] == big)
        << "read inside the notification: " << (readInside[0] ? readInside[0]->size() : 0) << " of "
        << big.size() << " characters";
    EXPECT_TRUE(this->ReadText() == big);
    w.onDrawClipboard = nullptr;
}

#ifndef _WIN32
// Only an X owner answers in pieces, or not at all, after it has taken the clipboard.

// An owner that never answers, or stops halfway, does not hold the program up: the
// clipboard opens at once with what was announced before, until the owner is given up;
// then the change is announced and the clipboard does not open, as one held elsewhere,
// until a newer owner comes.
TYPED_TEST(PlatformConformance, AnOwnerThatHangsIsGivenUp) {
    if constexpr (!TypeParam::kSelectionTransfers) {
        GTEST_SKIP() << "this clipboard hands its data over whole";
    } else {
        Recorder& w = *this->window;
        this->backend->CopyText(u"before");
        this->P().SetClipboardViewer(this->Win());
        int announced = w.Count(Msg::DrawClipboard);
        for (const auto answer : {ForeignX11::Answer::Never, ForeignX11::Answer::StallHalfway}) {
            this->backend->other.Own({{"UTF8_STRING", "hung"}}, answer);
            this->backend->LetTimePass();
            EXPECT_EQ(w.Count(Msg::DrawClipboard), announced);
            EXPECT_EQ(this->ReadText(), u"before");
            ASSERT_TRUE(this->backend->WaitFor(
                [&] { return w.Count(Msg::DrawClipboard) == announced + 1; }));
            EXPECT_FALSE(this->P().OpenClipboard(this->Win()));
            this->P().CloseClipboard();
            // Writing needs no owner's answer.
            EXPECT_TRUE(this->P().OpenClipboard(kNoWindow));
            this->P().CloseClipboard();

            this->backend->CopyText(u"before");
            ASSERT_TRUE(this->backend->WaitFor(
                [&] { return w.Count(Msg::DrawClipboard) == announced + 2; }));
            EXPECT_EQ(this->ReadText(), u"before");
            announced = w.Count(Msg::DrawClipboard);
        }
    }
}

// A newer owner supersedes an offer still being read: only the newer one is announced.
TYPED_TEST(PlatformConformance, ANewerCopySupersedesOneStillBeingRead) {
    // Its slow owner is an X program (the Wayland reader's own test has the case).
    SKIP_ON_XWAYLAND();
    if constexpr (!TypeParam::kSelectionTransfers) {
        GTEST_SKIP() << "the simulated clipboard hands its data over whole";
    } else {
        Recorder& w = *this->window;
        this->P().SetClipboardViewer(this->Win());
        const int announced = w.Count(Msg::DrawClipboard);
        ForeignX11 slow;
        slow.Own({{"UTF8_STRING", std::string(200000, 's')}}, ForeignX11::Answer::Slowly);
        this->backend->LetTimePass();
        this->backend->CopyText(u"newer");
        ASSERT_TRUE(
            this->backend->WaitFor([&] { return w.Count(Msg::DrawClipboard) == announced + 1; }));
        // Time for the slow owner to have finished, were it still asked.
        for (int i = 0; i < 5; ++i) {
            this->backend->LetTimePass();
        }
        EXPECT_EQ(w.Count(Msg::DrawClipboard), announced + 1);
        EXPECT_EQ(this->ReadText(), u"newer");
    }
}

#endif

TYPED_TEST(PlatformConformance, HotKeysAreRegisteredDeliveredAndRefused) {
    SKIP_ON_XWAYLAND();
    Platform& p = this->P();
    const uint32_t ctrlAlt = Mod::Control | Mod::Alt;
    ASSERT_TRUE(p.RegisterHotKey(this->Win(), 0x64B, ctrlAlt, 'K'));
    this->backend->PressHotKey(ctrlAlt, 'K');
    ASSERT_TRUE(this->backend->WaitFor([&] { return this->window->Count(Msg::HotKey) == 1; }));
    const auto hotKey = this->window->Last(Msg::HotKey);
    EXPECT_EQ(hotKey->wParam, 0x64Bu);
    EXPECT_EQ(static_cast<uint32_t>(hotKey->lParam), MakeLong(ctrlAlt, 'K'));

    // The same keystroke again, under another identifier: taken by this program.
    EXPECT_FALSE(p.RegisterHotKey(this->Win(), 0x64C, ctrlAlt, 'K'));
    // A keystroke another program holds.
    this->backend->TakeHotKey(ctrlAlt, 'J');
    EXPECT_FALSE(p.RegisterHotKey(this->Win(), 0x64A, ctrlAlt, 'J'));
    // Free again once unregistered; unregistering twice fails.
    EXPECT_TRUE(p.UnregisterHotKey(this->Win(), 0x64B));
    EXPECT_FALSE(p.UnregisterHotKey(this->Win(), 0x64B));
    EXPECT_TRUE(p.RegisterHotKey(this->Win(), 0x64C, ctrlAlt, 'K'));
}

TYPED_TEST(PlatformConformance, PlacementIsKeptAndTheClientAreaFollows) {
    SKIP_ON_XWAYLAND();
    Platform& p = this->P();
    WindowPlacement placement = p.GetWindowPlacement(this->Win());
    placement.normalPosition = {100, 120, 500, 220};
    ASSERT_TRUE(p.SetWindowPlacement(this->Win(), placement));
    EXPECT_EQ(p.GetWindowPlacement(this->Win()).normalPosition, (Rect{100, 120, 500, 220}));
    const Rect client = p.GetClientRect(this->Win());
    EXPECT_GT(client.Width(), 0);
    EXPECT_LE(client.Width(), 400);
    EXPECT_LE(client.Height(), 100);
    // The window heard of its new size at once.
    const auto size = this->window->Last(Msg::Size);
    ASSERT_TRUE(size);
    EXPECT_EQ(
        static_cast<uint32_t>(size->lParam),
        MakeLong(static_cast<uint32_t>(client.Width()), static_cast<uint32_t>(client.Height())));
}

TYPED_TEST(PlatformConformance, OpacityAndInputTransparency) {
    SKIP_ON_XWAYLAND();
    Platform& p = this->P();
    const WindowHandle w = this->Win();
    // Not layered yet: an opacity has no effect.
    EXPECT_FALSE(p.SetLayeredWindowAttributes(w, 0, 77, Lwa::Alpha));
    EXPECT_EQ(this->backend->Opacity(w), std::nullopt);
    EXPECT_FALSE(this->backend->InputTransparent(w));

    p.ModifyStyleEx(w, 0, ExStyle::Layered | ExStyle::Transparent);
    EXPECT_TRUE(p.SetLayeredWindowAttributes(w, 0, 77, Lwa::Alpha));
    EXPECT_EQ(this->backend->Opacity(w), 77);
    EXPECT_TRUE(this->backend->InputTransparent(w));

    // The window takes input again; the opacity stays.
    p.ModifyStyleEx(w, ExStyle::Transparent, 0);
    EXPECT_FALSE(this->backend->InputTransparent(w));
    EXPECT_TRUE(p.SetLayeredWindowAttributes(w, 0, 255, Lwa::Alpha));
    EXPECT_EQ(this->backend->Opacity(w), 255);
}

TYPED_TEST(PlatformConformance, ForegroundGoesToAndFromOtherPrograms) {
    SKIP_ON_XWAYLAND();
    Platform& p = this->P();
    const WindowHandle other = this->backend->ForeignWindow();
    // Under Wine another program's foreground request, made as its new window is still
    // coming up, can go unheard (seen once in a loaded run): the user clicks again.
    bool activated = false;
    for (int click = 0; click < 3 && !activated; ++click) {
        this->backend->UserActivates(other);
        activated = this->backend->WaitFor([&] { return p.GetForegroundWindow() == other; });
    }
    ASSERT_TRUE(activated);
    EXPECT_EQ(p.GetActiveWindow(), kNoWindow);
    EXPECT_EQ(p.GetFocus(), kNoWindow);

    // The program takes the foreground: its window is active and hears of it.
    ASSERT_TRUE(p.SetForegroundWindow(this->Win()));
    ASSERT_TRUE(this->backend->WaitFor([&] { return p.GetForegroundWindow() == this->Win(); }));
    EXPECT_EQ(p.GetActiveWindow(), this->Win());
    ASSERT_TRUE(this->window->Last(Msg::Activate));
    EXPECT_NE(LoWord(this->window->Last(Msg::Activate)->wParam), Wa::Inactive);

    // And hands it back to the other program's window.
    ASSERT_TRUE(p.SetForegroundWindow(other));
    ASSERT_TRUE(this->backend->WaitFor([&] { return p.GetForegroundWindow() == other; }));
    EXPECT_TRUE(this->backend->WaitFor(
        [&] { return LoWord(this->window->Last(Msg::Activate)->wParam) == Wa::Inactive; }));
}

#if !defined(_WIN32) && !defined(KESTRIO_CONFORMANCE_WAYLAND)
// ---- What only the X desktop needs: offers of file managers and password managers, and
// owners that go away ---------------------------------------------------------------------

class X11Offers : public PlatformConformance<X11Backend> {
protected:
    X11Backend& B() { return *backend; }
    int Announced() { return window->Count(Msg::DrawClipboard); }
};

TEST_F(X11Offers, FileManagersOfferAFileListAndNoText) {
    const std::string uris = "file:///tmp/a%20b.txt\r\nfile:///home/user/notes\r\n";
    const std::string text = "/tmp/a b.txt\n/home/user/notes";
    struct Case {
        const char* manager;
        std::vector<std::pair<std::string, std::string>> offer;
    };
    const Case cases[] = {
        {"Nautilus",
         {{"x-special/gnome-copied-files", "copy\nfile:///tmp/a%20b.txt\nfile:///home/user/notes"},
          {"text/uri-list", uris},
          {"UTF8_STRING", text}}},
        {"Dolphin", {{"text/uri-list", uris}, {"UTF8_STRING", text}, {"text/plain", text}}},
        {"a cut, as a list of its own",
         {{"UTF8_STRING", text},
          {"x-special/gnome-copied-files", "cut\nfile:///tmp/a%20b.txt\nfile:///home/user/notes"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manager);
        B().Offer(B().other, c.offer);
        ASSERT_TRUE(P().OpenClipboard(Win()));
        EXPECT_FALSE(P().IsClipboardFormatAvailable(Cf::Text));
        ASSERT_TRUE(P().IsClipboardFormatAvailable(Cf::HDrop));
        const ClipboardHandle drop = P().GetClipboardData(Cf::HDrop);
        ASSERT_EQ(P().DragQueryFileCount(drop), 2u);
        EXPECT_EQ(P().DragQueryFile(drop, 0, 512), u"/tmp/a b.txt");
        EXPECT_EQ(P().DragQueryFile(drop, 1, 512), u"/home/user/notes");
        P().CloseClipboard();
        const std::vector<uint32_t> formats = Formats();
        EXPECT_EQ(std::count(formats.begin(), formats.end(), Cf::Text), 0);
        EXPECT_EQ(std::count(formats.begin(), formats.end(), Cf::HDrop), 1);
    }
}

TEST_F(X11Offers, ASecretIsNeitherReadNorAnnounced) {
    B().CopyText(u"before");
    P().SetClipboardViewer(Win());
    const int announced = Announced();
    {
        ForeignX11 keeper;  // a password manager
        B().Offer(keeper, {{"UTF8_STRING", "hunter2"},
                           {"text/plain", "hunter2"},
                           {"x-kde-passwordManagerHint", "secret"}});
        B().LetTimePass();
        EXPECT_EQ(Announced(), announced);
        EXPECT_EQ(ReadText(), u"before");
        for (const std::string& target : keeper.Asked()) {
            EXPECT_TRUE(target == "TARGETS" || target == "x-kde-passwordManagerHint")
                << "the secret's owner was asked for " << target;
        }
    }
    // Its owner gone, the secret is not kept on the clipboard either.
    B().LetTimePass();
    EXPECT_FALSE(B().desk->ClipboardImpl().Owning());
    EXPECT_EQ(Announced(), announced);

    // Any other hint hides nothing.
    B().other.Own({{"UTF8_STRING", "shared"}, {"x-kde-passwordManagerHint", "public"}});
    ASSERT_TRUE(B().WaitFor([&] { return Announced() == announced + 1; }));
    EXPECT_EQ(ReadText(), u"shared");
}

// Whatever bytes an owner offers as text are read from the target best read, kept as
// bytes, and served back as them to one program after another. Targets are asked for in
// the order UTF8_STRING, text/plain;charset=utf-8, COMPOUND_TEXT (decoded by Xlib), STRING
// (Latin-1), TEXT, text/plain; an answer that does not decode gives way to the next target,
// and an owner with nothing decodable offers no text.
TEST_F(X11Offers, TextsAreReadAndServedByteForByte) {
    const auto bytes = [](std::string_view text) { return std::string(text); };
    const std::string compound = "Gr\374\337e \033-L\277\340\330\322\325\342\033-A end";
    const std::string undecodable = "x\033(Zab";
    const std::string nuls = bytes({"before NUL\0after first NUL\0after second NUL", 43});
    const std::string mixture =
        "A\x80"
        "B|\xC3|\xC0\xAF|\xED\xA0\x80|\xFE\xFF|end";
    const std::string rtlEmoji =
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\r\n\xF0\x9F\x98\x80\n"
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\r\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\n\r";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> offer;
        std::optional<std::string> text;  // as UTF-8, or no text at all
    };
    const Case cases[] = {
        {"a Latin-1 byte", {{"UTF8_STRING", "caf\xE9"}}, "caf\xE9"},
        {"another Latin-1 byte", {{"UTF8_STRING", "caf\xE8"}}, "caf\xE8"},
        {"an overlong slash", {{"UTF8_STRING", "x\xC0\xAFy"}}, "x\xC0\xAFy"},
        {"bytes never in UTF-8", {{"UTF8_STRING", "x\xFF\xFEy"}}, "x\xFF\xFEy"},
        {"a mixture of invalid sequences", {{"UTF8_STRING", mixture}}, mixture},
        {"NUL inside", {{"UTF8_STRING", nuls}}, nuls},
        {"NUL first", {{"UTF8_STRING", bytes({"\0first", 6})}}, bytes({"\0first", 6})},
        {"NUL last", {{"UTF8_STRING", bytes({"last\0", 5})}}, bytes({"last\0", 5})},
        {"RTL and emoji with every line break", {{"UTF8_STRING", rtlEmoji}}, rtlEmoji},
        {"text/plain;charset=utf-8 alone", {{"text/plain;charset=utf-8", rtlEmoji}}, rtlEmoji},
        {"Latin-1 as STRING",
         {{"STRING",
           "Gr\xFC\xDF"
           "e"}},
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"COMPOUND_TEXT alone",
         {{"COMPOUND_TEXT", compound}},
         "Gr\xC3\xBC\xC3\x9F"
         "e "
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 end"},
        {"COMPOUND_TEXT before STRING",
         {{"STRING",
           "Gr\xFC\xDF"
           "e ?????? end"},
          {"COMPOUND_TEXT", compound}},
         "Gr\xC3\xBC\xC3\x9F"
         "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 end"},
        {"UTF8_STRING before COMPOUND_TEXT",
         {{"COMPOUND_TEXT", compound}, {"UTF8_STRING", "utf-8"}},
         "utf-8"},
        {"an undecodable COMPOUND_TEXT gives way to STRING",
         {{"COMPOUND_TEXT", undecodable}, {"STRING", "latin"}},
         "latin"},
        {"an undecodable COMPOUND_TEXT alone", {{"COMPOUND_TEXT", undecodable}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        B().Offer(B().other, c.offer);
        ASSERT_TRUE(P().OpenClipboard(Win()));
        std::optional<SharedText> text;
        if (P().IsClipboardFormatAvailable(Cf::Text)) {
            text = P().GlobalLock(P().GetClipboardData(Cf::Text));
        }
        P().CloseClipboard();
        ASSERT_EQ(text.has_value(), c.text.has_value());
        if (!text) {
            continue;
        }
        EXPECT_EQ(std::string(text->Utf8Bytes()), *c.text);
        // Written back as the program does when it is stepped to, then pasted twice.
        ASSERT_TRUE(P().OpenClipboard(kNoWindow));
        P().EmptyClipboard();
        P().SetClipboardData(Cf::Text, *text);
        P().CloseClipboard();
        EXPECT_EQ(B().other.Paste([&] { B().Pump(); }), *c.text);
        EXPECT_EQ(B().other.Paste([&] { B().Pump(); }, "text/plain;charset=utf-8"), *c.text);
    }
}

// When the program that copied a text exits, the text stays on the clipboard: the program
// takes the selection and serves it, without telling itself of a change. A file list is
// not kept, and a clipboard manager is left to do the keeping.
TEST_F(X11Offers, ATextOutlivesTheProgramThatCopiedIt) {
    P().SetClipboardViewer(Win());
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> offer;
        bool managerRuns;
        bool kept;
    };
    const std::string text = "gr\xc3\xbc\xc3\x9f dich\nline two";
    const Case cases[] = {
        {"a text", {{"UTF8_STRING", text}, {"text/plain", text}}, false, true},
        {"a file list",
         {{"text/uri-list", "file:///tmp/x\r\n"}, {"UTF8_STRING", "/tmp/x"}},
         false,
         false},
        {"a text, with a clipboard manager", {{"UTF8_STRING", text}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ForeignX11> manager;
        if (c.managerRuns) {
            manager.emplace();
            manager->OwnSelection("CLIPBOARD_MANAGER");
        }
        auto leaving = std::make_unique<ForeignX11>();
        leaving->Own(c.offer);
        ASSERT_TRUE(B().WaitFor([&] {
            return B().desk->ClipboardImpl().Owner() == leaving->Window() &&
                   !B().desk->ClipboardImpl().Reading();
        }));
        B().LetTimePass();
        const int announced = Announced();
        const std::optional<std::u16string> before = ReadText();
        leaving.reset();
        B().LetTimePass();
        EXPECT_EQ(B().desk->ClipboardImpl().Owning(), c.kept);
        EXPECT_EQ(Announced(), announced);
        // The program sees the clipboard as before.
        EXPECT_EQ(ReadText(), before);
        if (!c.kept) {
            continue;
        }
        EXPECT_EQ(B().other.Paste([&] { B().Pump(); }), text);
        EXPECT_EQ(B().other.Paste([&] { B().Pump(); }, "text/plain;charset=utf-8"), text);
        EXPECT_EQ(B().other.Paste([&] { B().Pump(); }, "STRING"), x11::Utf8ToLatin1(text));
        // The next copy, and the program's own write, are announced as ever.
        B().other.Own({{"UTF8_STRING", "next"}});
        ASSERT_TRUE(B().WaitFor([&] { return Announced() == announced + 1; }));
        ASSERT_TRUE(WriteText(u"own"));
        ASSERT_TRUE(B().WaitFor([&] { return Announced() == announced + 2; }));
    }
}
#endif

}  // namespace
}  // namespace kestrio::conformance

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef _WIN32
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_HOTKEY_CLASS;
    ::InitCommonControlsEx(&controls);
    return RUN_ALL_TESTS();
#else
    // The X11 tests need a display; without one they are skipped.
    std::unique_ptr<QApplication> application;
    if (xcb_connection_t* probe = xcb_connect(nullptr, nullptr)) {
        const bool reachable = xcb_connection_has_error(probe) == 0;
        xcb_disconnect(probe);
        if (reachable) {
            qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
            qputenv("QT_QPA_PLATFORM", "xcb");
            application = std::make_unique<QApplication>(argc, argv);
        }
    }
    return RUN_ALL_TESTS();
#endif
}
