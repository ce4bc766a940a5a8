/*
 * Prints the desktop calls made when the main window is activated after the program has left the
 * clipboard chain and another text was copied.
 */
#include "KestrioTest.h"
#include <iostream>
namespace kestrio {
TEST_F(KestrioTest, DbgX) {
    sim.CopyText(u"first");
    CKestrioDlg& dlg = StartJoined();
    WorkElsewhere();
    dlg.LeaveClipboardChain(false);
    sim.CopyText(u"second");
    sim.traces.clear(); sim.calls.clear();
    sim.Activate(sim.MainWindow());
    for (auto& c : sim.calls) std::cout << c << " ";
    std::cout << "\nchain " << dlg.chainState << " mode " << dlg.focusMode << " text " << ToUtf8(WindowText()) << "\n";
}
}
