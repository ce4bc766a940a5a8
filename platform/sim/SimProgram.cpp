// The program on the simulated desktop: its start as the application's modal run would make
// it, and its end through the "Exit" command. Kept apart so that the rest of the desktop
// links without the controller.
#include <stdexcept>

#include "SimDesktop.h"
#include "SimImpl.h"

namespace kestrio::sim {

CKestrioDlg& SimDesktop::Start() {
    if (impl->mainWindow != kNoWindow) {
        throw std::logic_error("SimDesktop: the program was started already");
    }
    impl->ownedDlg = {new CKestrioDlg(*this), [](CKestrioDlg* dlg) { delete dlg; }};
    CKestrioDlg& dlg = *impl->ownedDlg;
    const WindowHandle main = impl->CreateFromTemplate(dlg, kMainDialogTemplate, kNoWindow, &dlg);
    // A freshly created modal dialog is foreground and active, with the focus on its first
    // control: the edit control.
    impl->mainLoopFloor = 0;
    impl->ChangeActivation(main, Wa::Active);
    impl->Pump();
    return dlg;
}

CKestrioDlg& SimDesktop::Dlg() {
    if (impl->ownedDlg) {
        return *impl->ownedDlg;
    }
    if (impl->mainDlg) {
        return *impl->mainDlg;
    }
    throw std::logic_error("SimDesktop: the program is not running");
}

void SimDesktop::Exit() {
    Dlg().OnExit();
    impl->Pump();
}

}  // namespace kestrio::sim
