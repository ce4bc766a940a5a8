/*
 * Starts, finds and ends the program on the simulated desktop. Start or a modal run must have put
 * up the main dialog before Dlg or Exit is called, since Dlg throws otherwise.
 */
#include "core/SimSession.h"

#include <stdexcept>

namespace kestrio {

SimSession::SimSession() {
    mainWindowNextViewer = [this] {
        CDialog* main = MainDialog();
        return main ? static_cast<CKestrioDlg*>(main)->nextClip : kNoWindow;
    };
}

SimSession::~SimSession() {
    controller.reset();
}

CKestrioDlg& SimSession::Start() {
    auto dlg = std::make_unique<CKestrioDlg>(*this);
    StartMainDialog(*dlg);  // refuses a second start
    // Ownership moves only after the start succeeds, so an exception there leaves any earlier
    // controller in place.
    controller = std::move(dlg);
    return *controller;
}

CKestrioDlg& SimSession::Dlg() {
    if (controller) {
        return *controller;
    }
    // The main window's dialog is always the controller.
    if (CDialog* main = MainDialog()) {
        return static_cast<CKestrioDlg&>(*main);
    }
    throw std::logic_error("SimSession: the program is not running");
}

void SimSession::Exit() {
    Dlg().OnExit();
    DeliverPosted();
}

}  // namespace kestrio
