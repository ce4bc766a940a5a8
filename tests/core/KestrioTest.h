// The fixture of the behaviour tests: a simulated desktop and the program running on it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KestrioDlg.h"
#include "core/DefaultDataFile.h"
#include "core/SimSession.h"
#include "shell/Text.h"

namespace kestrio {

// The window's background colours by group.
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kRed = 0x9696FF;
inline constexpr uint32_t kGreen = 0x96FF96;
inline constexpr uint32_t kBlue = 0xFF9696;
inline constexpr uint32_t kGrey = 0x969696;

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
    std::u16string WindowText() { return sim.GetWindowText(sim.EditControl()).ToU16(); }

    // Started, joined, and the user at work in another program (no focus mode).
    CKestrioDlg& StartElsewhere() {
        CKestrioDlg& dlg = StartJoined();
        WorkElsewhere();
        return dlg;
    }
    // Another program copies a text, and the announced change is read.
    void Copy(const std::u16string& text) {
        sim.CopyText(text);
        sim.Tick();
    }
    static std::u16string Numbered(int n) { return FromUtf8("text " + std::to_string(n)); }
    // The user clicks into the window: it takes the focus.
    void FocusWindow() {
        sim.Activate(sim.MainWindow());
        sim.Tick();
        ASSERT_EQ(sim.Dlg().focusMode, FocusMode::Focus);
    }
    // The colour the window's margin is painted in.
    uint32_t WindowColor() {
        return sim.Dlg().OnCtlColor(sim.MainWindow(), CtlColor::Dlg).value_or(0);
    }
    // A menu entry chosen, as the popup menu delivers it.
    void ChooseMenuEntry(uint32_t command) {
        sim.SendMessage(sim.MainWindow(), Msg::Command, command, 0);
    }
    // The keystroke registered for a hot-key code is pressed.
    void PressHotKey(int32_t code) {
        for (const auto& reg : sim.HotKeysOf(sim.MainWindow())) {
            if (reg.id == code) {
                sim.PressHotKey(reg.modifiers, reg.vk);
                return;
            }
        }
        ADD_FAILURE() << "hot key not registered: " << code;
    }
    size_t CountTraces(const std::string& needle) { return sim.TracesContaining(needle).size(); }

    // A data file with the default settings, the given capacities and template entry lines.
    static std::string DataFile(const std::string& textNum,
                                const std::vector<std::string>& entries = {}) {
        std::string file = DefaultDataFile(textNum);
        for (const auto& entry : entries) {
            file += entry + "\n";
        }
        return file;
    }

    SimSession sim;
    WindowHandle other = kNoWindow;
};

}  // namespace kestrio
