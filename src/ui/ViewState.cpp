// The focus modes and how each one looks: style, opacity, z-order and group colour, and
// the moves between the modes when the window gains or loses the activation.
#include "app/KestrioDlg.h"
#include "shell/Trace.h"
#include "ui/KestrioList.h"
#include "ui/ViewRules.h"

namespace kestrio {

void CKestrioDlg::SetViewState() {
    // Only what changed since the last call reaches the desktop.
    if (focusMode != lastMode) {
        lastMode = focusMode;
        switch (focusMode) {
            case FocusMode::None:
                KTRACE("SetViewState():none\n");
                // Fade in from nothing: the distance opacity follows below.
                lastAlpha = 0;
                platform.ModifyStyleEx(m_hWnd, 0, ExStyle::Layered | ExStyle::Transparent);
                platform.SetLayeredWindowAttributes(m_hWnd, 0, lastAlpha, Lwa::Alpha);
                break;
            case FocusMode::Active:
                KTRACE("SetViewState():active\n");
                // An active window that is (nearly) invisible keeps letting clicks through.
                if (settings.alphaActive > 1) {
                    platform.ModifyStyleEx(m_hWnd, ExStyle::Transparent, 0);
                }
                platform.SetLayeredWindowAttributes(
                    m_hWnd, 0, static_cast<uint8_t>(settings.alphaActive & 0xFF), Lwa::Alpha);
                platform.SetWindowPosTopmost(m_hWnd, 0, 0, 0, 0,
                                             Swp::NoActivate | Swp::NoMove | Swp::NoSize);
                break;
            case FocusMode::Focus:
                KTRACE("SetViewState():focus\n");
                platform.ModifyStyleEx(m_hWnd, ExStyle::Transparent, 0);
                platform.SetLayeredWindowAttributes(m_hWnd, 0, 255, Lwa::Alpha);
                platform.SetWindowPosTopmost(m_hWnd, 0, 0, 0, 0,
                                             Swp::NoActivate | Swp::NoMove | Swp::NoSize);
                break;
        }
    }

    if (focusMode == FocusMode::None) {
        const uint8_t alpha = view::DistanceOpacity(settings.alphaDefault, settings.alphaMouse,
                                                    mouseDistance, mouseDistanceMax);
        if (alpha != lastAlpha) {
            lastAlpha = alpha;
            platform.SetLayeredWindowAttributes(m_hWnd, 0, lastAlpha, Lwa::Alpha);
        }
    }

    // Both windows paint their background in the current group's colour.
    if (curGroup != lastGroup) {
        lastGroup = curGroup;
        platform.InvalidateRect(m_hWnd, true);
        if (listWnd && listWnd->m_hWnd != kNoWindow) {
            platform.InvalidateRect(listWnd->m_hWnd, true);
        }
    }
}

void CKestrioDlg::OnActivate(uint32_t state, WindowHandle /*other*/, bool /*minimized*/) {
    Default();
    KTRACE("OnActivate:%d\n", static_cast<int>(state));
    if (state == Wa::Active || state == Wa::ClickActive) {
        OnGotFocus();
    } else {
        OnLostFocus();
    }
}

void CKestrioDlg::OnGotFocus() {
    // Before the chain is joined the first read has not happened yet; the mode stays.
    if (chainState != ChainState::Joined) {
        return;
    }
    KTRACE("GetFocus\n");
    // A capture made now leaves the chain; the next tick rejoins and, the window still
    // having the focus, comes back here.
    if (RecheckClipboard()) {
        focusMode = FocusMode::Focus;
        SetViewState();
    }
}

void CKestrioDlg::OnLostFocus() {
    KTRACE("LostFocus\n");
    focusMode = FocusMode::None;
    if (curGroup >= 0) {
        CommitEditText();
        SaveDataFile();
    }
    switch (displaySource) {
        case DisplaySource::Chosen:
            // What the user chose or typed becomes the clipboard's text once they leave;
            // but not before the first read, when the window still shows the tip text and
            // the clipboard holds what the user copied before the program started.
            if (clipboardRead) {
                SetTextToClipboard(GetEditText());
            }
            break;
        case DisplaySource::HeldCapture:
            // A capture held back while the window had the focus is shown now.
            GetTextFromClilpboard();
            break;
        case DisplaySource::Clipboard:
            break;
    }
    SetViewState();
}

}  // namespace kestrio
