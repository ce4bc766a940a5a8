// The fixture of the behaviour tests: a simulated desktop and the program running on it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "SimDesktop.h"
#include "app/KestrioDlg.h"
#include "shell/Text.h"

namespace kestrio {

class KestrioTest : public ::testing::Test {
protected:
    // Starts the program; the first tick (the chain join) has not run yet.
    CKestrioDlg& Start() { return sim.Start(); }
    // Starts the program and lets the first tick join the viewer chain.
    CKestrioDlg& StartJoined() {
        CKestrioDlg& dlg = sim.Start();
        sim.Tick();
        return dlg;
    }
    // The user leaves the window for another program's window, which keeps the focus.
    WindowHandle WorkElsewhere() {
        if (other == kNoWindow) {
            other = sim.CreateForeignWindow("editor");
        }
        sim.Activate(other);
        sim.Tick();
        return other;
    }
    std::u16string WindowText() { return sim.GetWindowText(sim.EditControl()); }

    sim::SimDesktop sim;
    WindowHandle other = kNoWindow;
};

}  // namespace kestrio
