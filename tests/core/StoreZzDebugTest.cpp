/*
 * Prints the display source, current group and focus mode after each step: joining, working
 * elsewhere, copying a file, returning, typing and leaving again. It checks no values and is read
 * by eye.
 */
#include "KestrioTest.h"
namespace kestrio {
TEST_F(KestrioTest, ZzDebug) {
    CKestrioDlg& dlg = StartJoined();
    printf("after join ds=%d g=%d fm=%d\n", dlg.displaySource, dlg.curGroup, dlg.focusMode);
    WorkElsewhere();
    printf("after elsewhere ds=%d g=%d fm=%d\n", dlg.displaySource, dlg.curGroup, dlg.focusMode);
    sim.CopyFiles({u"C:\\f.txt"});
    sim.Tick();
    printf("after files ds=%d g=%d fm=%d\n", dlg.displaySource, dlg.curGroup, dlg.focusMode);
    sim.Activate(sim.MainWindow());
    sim.Tick();
    printf("after focus ds=%d g=%d fm=%d\n", dlg.displaySource, dlg.curGroup, dlg.focusMode);
    sim.TypeText(u"typed");
    printf("after type ds=%d g=%d fm=%d\n", dlg.displaySource, dlg.curGroup, dlg.focusMode);
    // Clearing here limits the closing list to traces from the second departure.
    sim.traces.clear();
    WorkElsewhere();
    printf("after elsewhere2 ds=%d g=%d fm=%d\n", dlg.displaySource, dlg.curGroup, dlg.focusMode);
    for (auto& t : sim.traces) printf("T %s", t.c_str());
}
}
