// The program's main window on the simulated desktop: its start as the application's modal
// run would make it.
#include <stdexcept>

#include "SimDesktop.h"
#include "SimImpl.h"

namespace kestrio::sim {

void SimDesktop::StartMainDialog(CDialog& dialog) {
    if (impl->mainWindow != kNoWindow) {
        throw std::logic_error("SimDesktop: the program was started already");
    }
    const WindowHandle main =
        impl->CreateFromTemplate(dialog, kMainDialogTemplate, kNoWindow, true);
    // A freshly created modal dialog is foreground and active, with the focus on its first
    // control: the edit control.
    impl->mainLoopFloor = 0;
    impl->ChangeActivation(main, Wa::Active);
    impl->Pump();
}

CDialog* SimDesktop::MainDialog() const {
    return impl->mainDialog;
}

void SimDesktop::DeliverPosted() {
    impl->Pump();
}

}  // namespace kestrio::sim
