// The settings dialog (template 133): every setting of the program on one page. The
// caller fills the exchange members, runs the dialog modally and, on IDOK, takes them
// back; only the balloon switch is also written straight into the controller.
#pragma once

#include <array>
#include <cstdint>

#include "settings/Settings.h"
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
    // The settings shown when the dialog opens; after OK, those the user chose.
    Settings settings;
    // The text store's capacities, as typed (the store clamps them when it takes them).
    std::array<int32_t, kGroupCount> textNum = kDefaultTextNum;
    // The controller's balloon switch: OK writes it at once, so that balloons stop even
    // before the dialog has closed.
    int32_t* liveIconNotif = nullptr;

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
