// The event loop of the Wayland tests: one application for the test program, and waiting on
// a condition while the loop runs.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace kestrio::wayland {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "kestrio-wayland-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the tests' statics may outlive it otherwise.
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

// Runs the loop until `done` holds or the limit passes; whether it holds.
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

}  // namespace kestrio::wayland
