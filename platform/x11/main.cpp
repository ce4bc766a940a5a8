// The program's entry on the Linux desktop: the desktop services on Qt and xcb, the
// signals that close the program as "Exit" does, then the program itself.
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "X11Desktop.h"
#include "app/KestrioDlg.h"

namespace {

int signalPipe[2] = {-1, -1};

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
    if (!DisplayReachable()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "kestrio: cannot open the X display%s%s. Kestrio needs an X11 desktop; "
                     "'make demo' runs it on a private one.\n",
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

    kestrio::CKestrioApp app(*desktop);
    app.InitInstance();
    return 0;
}
