// The program's entry on the Linux desktop: the desktop services on Qt and xcb, the
// signals that close the program as "Exit" does, the save when the display goes away,
// then the program itself.
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "X11Desktop.h"
#include "app/KestrioDlg.h"
#include "res/Resources.h"

#ifdef KESTRIO_HAVE_POSIX
#include "AtomicFile.h"
#endif
#ifdef KESTRIO_HAVE_WAYLAND
#include "HotKeySocket.h"
#include "WaylandSession.h"
#endif

namespace {

int signalPipe[2] = {-1, -1};

kestrio::x11::X11Desktop* runningDesktop = nullptr;

// Qt ends the process with exit() when its connection to the display breaks (the server
// died, the session ended), and so does the desktop's own connection: no window is
// destroyed then, so the shut-down's save runs here, on the way out.
void SaveAtExit() {
    if (runningDesktop) {
        runningDesktop->SaveForLostDisplay();
    }
}

// Only a write is safe in a signal handler; the event loop does the rest.
void OnSignal(int) {
    const char byte = 1;
    const ssize_t written = write(signalPipe[1], &byte, 1);
    (void)written;
}

bool DisplayReachable() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

}  // namespace

int main(int argc, char** argv) {
    using kestrio::x11::CommandLine;
#ifdef KESTRIO_HAVE_WAYLAND
    // `kestrio --hotkey NAME`, bound to a key in a desktop's own settings.
    const std::span<const std::string_view> hotKeyNames = kestrio::wayland::kHotKeyNames;
#else
    const std::span<const std::string_view> hotKeyNames;
#endif
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const CommandLine line = kestrio::x11::ParseCommandLine(args, hotKeyNames);
    switch (line.action) {
        case CommandLine::Action::Refuse:
            std::fprintf(stderr, "kestrio: %s\n", line.error.c_str());
            return kestrio::x11::kUsageStatus;
        case CommandLine::Action::Help:
            std::fputs(kestrio::x11::HelpText(hotKeyNames).c_str(), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::fputs(kestrio::x11::VersionText().c_str(), stdout);
            return 0;
        case CommandLine::Action::HotKey:
#ifdef KESTRIO_HAVE_WAYLAND
            // Fires the hot key in the Kestrio that runs in this session.
            return kestrio::wayland::SendHotKey(line.hotKey);
#else
            [[fallthrough]];  // not parsed: without hot-key names the option is unknown
#endif
        case CommandLine::Action::Run:
            break;
    }
    if (!DisplayReachable()) {
        const char* display = std::getenv("DISPLAY");
        if (display && !*display) {
            display = nullptr;
        }
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland && *wayland) {
            // Its windows, dialogs and menus are X11 windows, shown through XWayland.
            std::fprintf(stderr,
                         "kestrio: this Wayland session has no XWayland (%s%s). Kestrio's "
                         "windows need it: enable XWayland in the compositor (sway: "
                         "'xwayland enable').\n",
                         display ? "cannot open the X display " : "DISPLAY is not set",
                         display ? display : "");
            return 1;
        }
        std::fprintf(stderr,
                     "kestrio: cannot open the X display%s%s. Kestrio needs an X11 desktop, or "
                     "XWayland in a Wayland session.\n",
                     display ? " " : " (DISPLAY is not set)", display ? display : "");
        return 1;
    }
    // The program counts in the screen's own pixels.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrio"));

    std::unique_ptr<kestrio::x11::X11Desktop> desktop = kestrio::x11::X11Desktop::Create();
    if (!desktop) {
        std::fprintf(stderr, "kestrio: cannot open the X display.\n");
        return 1;
    }

    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("kestrio: pipe");
        return 1;
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&desktop] {
        char buffer[16];
        while (read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        desktop->RequestClose();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }

#ifdef KESTRIO_HAVE_POSIX
    // Saves cut short (the process killed, the power gone) leave their temporaries behind.
    kestrio::posix::RemoveStaleTemporaries(kestrio::kDataFileName);
#endif

#ifdef KESTRIO_HAVE_WAYLAND
    // In a Wayland session: what XWayland cannot see, from the compositor itself.
    std::unique_ptr<kestrio::wayland::WaylandSession> wayland =
        kestrio::wayland::WaylandSession::Start(*desktop);
#endif

    runningDesktop = desktop.get();
    // Registered once the loop runs: exit handlers run in the reverse order of their
    // registration, so this one runs before those of what Qt set up until then.
    QTimer::singleShot(0, [] { std::atexit(SaveAtExit); });
    kestrio::CKestrioApp app(*desktop);
    app.InitInstance();
    runningDesktop = nullptr;
    return 0;
}
