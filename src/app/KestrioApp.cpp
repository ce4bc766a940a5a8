#include "app/KestrioDlg.h"

namespace kestrio {

bool CKestrioApp::InitInstance() {
    // The desktop's control library is made ready by the backend before anything runs, and
    // the program keeps nothing in a profile store, so there is nothing to prepare here
    // beyond building the controller and running it.
    CKestrioDlg dlg(platform);
    platform.DoModal(dlg, kMainDialogTemplate, kNoWindow);
    // The application ends when the dialog does: there is no message loop of our own.
    return false;
}

}  // namespace kestrio
