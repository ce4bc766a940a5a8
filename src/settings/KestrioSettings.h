// The settings dialog (template 133): every setting of the program on one page. The
// caller fills the exchange members, runs the dialog modally and, on IDOK, takes them
// back; only the balloon switch is written straight into the controller.
#pragma once

#include <array>
#include <cstdint>

#include "shell/Wnd.h"

namespace kestrio {

class CKestrioSettings : public CDialog {
public:
    explicit CKestrioSettings(Platform& platform) : CDialog(platform) {}
    ~CKestrioSettings() override = default;

    void DoDataExchange();
    bool OnInitDialog() override;
    // The OK handler: reads every control, then ends the dialog with IDOK.
    void OnOK() override;
    // A click on one of the chord boxes 1003 to 1006 (the desktop has already toggled it).
    void OnChordClicked(int controlId);
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // ---- Exchange members ---------------------------------------------------------------
    int32_t alphaActive = 0;
    int32_t alphaDefault = 0;
    int32_t alphaMouse = 0;
    int32_t ctrl = 0;
    int32_t shift = 0;
    int32_t alt = 0;
    int32_t win = 0;
    // The controller's balloon switch, read and written through.
    int32_t* iconNotif = nullptr;
    std::array<int32_t, 6> hotKey = {0, 0, 0, 0, 0, 0};
    int32_t listAlpha = 0;
    int32_t listHeight = 0;
    std::array<int32_t, 4> textNum = {0, 0, 0, 0};

    // ---- Controls, bound by DoDataExchange -------------------------------------------------
    WindowHandle alphaActiveSlider = kNoWindow;
    WindowHandle alphaDefaultSlider = kNoWindow;
    WindowHandle alphaMouseSlider = kNoWindow;
    std::array<WindowHandle, 4> chordBoxes = {};  // ctrl, shift, alt, win
    WindowHandle iconNotifBox = kNoWindow;
    std::array<WindowHandle, 6> hotKeyControls = {};
    WindowHandle listAlphaSlider = kNoWindow;
    WindowHandle listHeightEdit = kNoWindow;
    std::array<WindowHandle, 4> textNumEdits = {};
};

}  // namespace kestrio
