#include "settings/KestrioSettings.h"

#include "res/Resources.h"
#include "settings/DataFileCodec.h"
#include "shell/Text.h"
#include "shell/Trace.h"

namespace kestrio {

namespace {

constexpr int kChordFirst = Res::ChordCtrl;  // 1003 to 1006: ctrl, shift, alt, win

}  // namespace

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

    for (WindowHandle slider :
         {alphaActiveSlider, alphaDefaultSlider, alphaMouseSlider, listAlphaSlider}) {
        platform.SetTrackbarRange(slider, 0, 255, false);
    }
    platform.SetTrackbarPos(alphaActiveSlider, alphaActive);
    platform.SetTrackbarPos(alphaDefaultSlider, alphaDefault);
    platform.SetTrackbarPos(alphaMouseSlider, alphaMouse);
    platform.SetTrackbarPos(listAlphaSlider, listAlpha);

    // Boxes whose value is 0 stay as created, unticked.
    const std::array<int32_t, 4> chord = {ctrl, shift, alt, win};
    for (size_t i = 0; i < chord.size(); ++i) {
        if (chord[i] != 0) {
            platform.SetCheck(chordBoxes[i], Bst::Checked);
        }
    }
    if (iconNotif != nullptr && *iconNotif != 0) {
        platform.SetCheck(iconNotifBox, Bst::Checked);
    }

    for (size_t i = 0; i < hotKeyControls.size(); ++i) {
        const auto code = static_cast<uint32_t>(hotKey[i]);
        platform.SetHotKey(hotKeyControls[i], (code & 0xFF) | (((code >> 8) & 0xFF) << 8));
    }

    platform.SetWindowText(listHeightEdit, Format16("%d", listHeight));
    for (size_t i = 0; i < textNumEdits.size(); ++i) {
        platform.SetWindowText(textNumEdits[i], Format16("%d", textNum[i]));
    }
    return true;
}

void CKestrioSettings::OnChordClicked(int controlId) {
    for (WindowHandle box : chordBoxes) {
        if (platform.GetCheck(box) == Bst::Checked) {
            return;
        }
    }
    // The last key of the chord was cleared: tick the next one in the cycle ctrl, shift,
    // alt, win, so that the chord never becomes empty by a click.
    const int cleared = controlId - kChordFirst;
    const size_t next = static_cast<size_t>((cleared + 1) % 4);
    platform.SetCheck(chordBoxes[next], Bst::Checked);
}

void CKestrioSettings::OnOK() {
    alphaActive = platform.GetTrackbarPos(alphaActiveSlider);
    alphaDefault = platform.GetTrackbarPos(alphaDefaultSlider);
    alphaMouse = platform.GetTrackbarPos(alphaMouseSlider);
    listAlpha = platform.GetTrackbarPos(listAlphaSlider);

    auto ticked = [this](WindowHandle box) {
        return platform.GetCheck(box) == Bst::Checked ? 1 : 0;
    };
    ctrl = ticked(chordBoxes[0]);
    shift = ticked(chordBoxes[1]);
    alt = ticked(chordBoxes[2]);
    win = ticked(chordBoxes[3]);
    if (iconNotif != nullptr) {
        *iconNotif = ticked(iconNotifBox);
    }

    for (size_t i = 0; i < hotKeyControls.size(); ++i) {
        hotKey[i] = static_cast<int32_t>(platform.GetHotKey(hotKeyControls[i]));
    }

    listHeight = ParseDecimalLikeWcstol(platform.GetWindowText(listHeightEdit).ToU16());
    for (size_t i = 0; i < textNumEdits.size(); ++i) {
        textNum[i] = ParseDecimalLikeWcstol(platform.GetWindowText(textNumEdits[i]).ToU16());
    }
    CDialog::OnOK();
}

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
