// The program on the simulated desktop: a desktop that also builds and holds the controller,
// so that a test can start the program, reach its state and end it.
#pragma once

#include <memory>

#include "SimDesktop.h"
#include "app/KestrioDlg.h"

namespace kestrio {

class SimSession : public sim::SimDesktop {
public:
    SimSession();
    // The controller goes first, while the desktop it may still call exists.
    ~SimSession() override;

    // Builds the controller and starts its main window (sim::SimDesktop::StartMainDialog).
    // The controller lives until the session does.
    CKestrioDlg& Start();
    // The running controller: the one Start built, or the one a modal run of the main window
    // (CKestrioApp::InitInstance) is showing.
    CKestrioDlg& Dlg();
    // The "Exit" command: posts WM_CLOSE and delivers it; the window is destroyed and the
    // shut-down runs.
    void Exit();

private:
    std::unique_ptr<CKestrioDlg> controller;
};

}  // namespace kestrio
