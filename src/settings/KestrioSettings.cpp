/*
 * Carries the settings between the exchange members and the dialog's controls. OnInitDialog binds
 * the control handles and fills the controls; OnOK reads them all back before the dialog ends. In
 * between, WindowProc picks out clicks on the chord boxes so that OnChordClicked can keep at least
 * one ticked. The record and capacities are written only in OnOK, so until then they hold what the
 * caller put in.
 */
#include "settings/KestrioSettings.h"

#include "res/Resources.h"
#include "settings/DataFileCodec.h"
#include "shell/Text.h"
#include "shell/Trace.h"

namespace kestrio {

namespace {

// Box indexes are computed from this id, so the four ids must stay consecutive and in the order of
// chordBoxes.
constexpr int kChordFirst = Res::ChordCtrl;  // 1003 to 1006: ctrl, shift, alt, win

}  // namespace

// Binds handles only and moves no values. It must run before any control is used, and the arrays
// rely on consecutive ids in the template.
void CKestrioSettings::DoDataExchange() {
    alphaActiveSlider = GetDlgItem(Res::AlphaActive);
    alphaDefaultSlider = GetDlgItem(Res::AlphaDefault);
    alphaMouseSlider = GetDlgItem(Res::AlphaMouse);
    for (size_t i = 0; i < chordBoxes.size(); ++i) {
        chordBoxes[i] = GetDlgItem(kChordFirst + static_cast<int>(i));
    }
    iconNotifBox = GetDlgItem(Res::IconNotif);
    for (size_t i = 0; i < hotKeyControls.size(); ++i) {
        hotKeyControls[i] = GetDlgItem(Res::HotKeyFirst + static_cast<int>(i));
    }
    listAlphaSlider = GetDlgItem(Res::ListAlpha);
    listHeightEdit = GetDlgItem(Res::ListHeight);
    for (size_t i = 0; i < textNumEdits.size(); ++i) {
        textNumEdits[i] = GetDlgItem(Res::TextNumFirst + static_cast<int>(i));
    }
}

bool CKestrioSettings::OnInitDialog() {
    CDialog::OnInitDialog();
    DoDataExchange();
    KTRACE("Settings Open\n");

    // The range has to come before the positions: a Win32 trackbar starts at 0 to 100 and would
    // clip an opacity of 200.
    for (WindowHandle slider :
         {alphaActiveSlider, alphaDefaultSlider, alphaMouseSlider, listAlphaSlider}) {
        platform.SetTrackbarRange(slider, 0, 255, false);
    }
    const Settings& s = settings;
    platform.SetTrackbarPos(alphaActiveSlider, s.alphaActive);
    platform.SetTrackbarPos(alphaDefaultSlider, s.alphaDefault);
    platform.SetTrackbarPos(alphaMouseSlider, s.alphaMouse);
    platform.SetTrackbarPos(listAlphaSlider, s.listAlpha);

    // Boxes whose value is 0 stay as created, unticked.
    const std::array<int32_t, 4> chord = {s.ctrl, s.shift, s.alt, s.win};
    for (size_t i = 0; i < chord.size(); ++i) {
        if (chord[i] != 0) {
            platform.SetCheck(chordBoxes[i], Bst::Checked);
        }
    }
    if (s.iconNotif != 0) {
        platform.SetCheck(iconNotifBox, Bst::Checked);
    }

    for (size_t i = 0; i < hotKeyControls.size(); ++i) {
        const auto code = static_cast<uint32_t>(s.hotKey[i]);
        // Keeps the key byte and the flag byte and drops anything above bit 15; 0xA26 gives 0x26 |
        // 0xA00, the same word again.
        platform.SetHotKey(hotKeyControls[i], (code & 0xFF) | (((code >> 8) & 0xFF) << 8));
    }

    platform.SetWindowText(listHeightEdit, Format16("%d", s.listHeight));
    for (size_t i = 0; i < textNumEdits.size(); ++i) {
        platform.SetWindowText(textNumEdits[i], Format16("%d", textNum[i]));
    }
    return true;
}

// Relies on the box having toggled already: if any box is still ticked, the chord is not empty and
// nothing needs doing.
void CKestrioSettings::OnChordClicked(int controlId) {
    for (WindowHandle box : chordBoxes) {
        if (platform.GetCheck(box) == Bst::Checked) {
            return;
        }
    }
    // The last key of the chord was cleared: tick the next one in the cycle ctrl, shift,
    // alt, win, so that the chord never becomes empty by a click.
    const int cleared = controlId - kChordFirst;
    // Clearing win (1006) gives 3, and (3 + 1) % 4 wraps to 0, ctrl; clearing ctrl gives 1, shift.
    const size_t next = static_cast<size_t>((cleared + 1) % 4);
    platform.SetCheck(chordBoxes[next], Bst::Checked);
}

// All controls are read before CDialog::OnOK, because the dialog's windows are destroyed once the
// modal run ends.
void CKestrioSettings::OnOK() {
    Settings& s = settings;
    s.alphaActive = platform.GetTrackbarPos(alphaActiveSlider);
    s.alphaDefault = platform.GetTrackbarPos(alphaDefaultSlider);
    s.alphaMouse = platform.GetTrackbarPos(alphaMouseSlider);
    s.listAlpha = platform.GetTrackbarPos(listAlphaSlider);

    // Stores exactly 1 or 0, so a loaded value such as 5 comes back as 1.
    auto ticked = [this](WindowHandle box) {
        return platform.GetCheck(box) == Bst::Checked ? 1 : 0;
    };
    s.ctrl = ticked(chordBoxes[0]);
    s.shift = ticked(chordBoxes[1]);
    s.alt = ticked(chordBoxes[2]);
    s.win = ticked(chordBoxes[3]);
    s.iconNotif = ticked(iconNotifBox);
    if (liveIconNotif != nullptr) {
        *liveIconNotif = s.iconNotif;
    }

    for (size_t i = 0; i < hotKeyControls.size(); ++i) {
        // A word of 0 is stored as it is; registration then skips that slot.
        s.hotKey[i] = static_cast<int32_t>(platform.GetHotKey(hotKeyControls[i]));
    }

    s.listHeight = ParseDecimalLikeWcstol(platform.GetWindowText(listHeightEdit).ToU16());
    for (size_t i = 0; i < textNumEdits.size(); ++i) {
        textNum[i] = ParseDecimalLikeWcstol(platform.GetWindowText(textNumEdits[i]).ToU16());
    }
    CDialog::OnOK();
}

// A command carries the notification in the high word of wParam and the control id in the low
// word. Clicks on ids 1003 to 1006 end here with 0; everything else, OK and Cancel included, goes
// on to CDialog.
intptr_t CKestrioSettings::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == Msg::Command && HiWord(wParam) == Notify::ButtonClicked) {
        const int id = static_cast<int>(LoWord(wParam));
        if (id >= kChordFirst && id < kChordFirst + 4) {
            MessageScope scope(*this, message, wParam, lParam);
            OnChordClicked(id);
            return 0;
        }
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace kestrio
