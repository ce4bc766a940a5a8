// Membership of the desktop's clipboard viewer chain. An announced change is only noted
// here; the next timer tick reads the clipboard.
#include <string>

#include "app/KestrioDlg.h"
#include "shell/Trace.h"

namespace kestrio {

namespace {
inline constexpr uint32_t kBalloonChainMs = 5000;
}  // namespace

void CKestrioDlg::JoinClipboardChain() {
    // Joining twice would make the window its own successor and loop every notification.
    if (chainState != ChainState::JoinDue) {
        return;
    }
    // The tick has just read the clipboard, so a change made while the window was outside
    // the chain is not missed; joining brings no read of its own.
    nextClip = platform.SetClipboardViewer(m_hWnd);
    chainState = ChainState::Joined;
}

void CKestrioDlg::LeaveClipboardChain(bool rejoin) {
    platform.ChangeClipboardChain(m_hWnd, nextClip);
    nextClip = kNoWindow;
    if (rejoin) {
        chainState = ChainState::JoinDue;
    }
}

void CKestrioDlg::OnDrawClipboard() {
    KTRACE("OnDrawClipboard()\n");
    Default();
    rereadPending = true;
    // Restarting the timer pushes the read back, so a burst of changes is read once, a
    // tick after its last notification.
    platform.SetTimer(m_hWnd, kTimerId, kTickMs);
    if (nextClip != kNoWindow) {
        platform.SendMessage(nextClip, Msg::DrawClipboard, 0, 0);
    }
}

void CKestrioDlg::OnChangeCbChain(WindowHandle leavingWnd, WindowHandle followingWnd) {
    std::u16string status = u"OnChangeCbChain\n";
    Default();
    // A message naming no leaving window is not about the member after this one, even
    // while there is none: relinking on it would adopt a window that is not in the chain.
    if (nextClip != kNoWindow && leavingWnd == nextClip) {
        nextClip = followingWnd;
        status = u"reconnect nextClip\n";
    } else if (nextClip != kNoWindow) {
        platform.SendMessage(nextClip, Msg::ChangeCbChain, leavingWnd,
                             static_cast<intptr_t>(followingWnd));
        status = u"send WM_CHANGECBCHAIN";
    }
    ShowBalloon(kBalloonChainMs, status);
}

}  // namespace kestrio
