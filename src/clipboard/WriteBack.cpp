// Putting a chosen or edited text on the clipboard.
#include <string>
#include <utility>

#include "app/KestrioDlg.h"
#include "shell/Trace.h"

namespace kestrio {

namespace {

// The desktop's clipboard text ends at its first zero character, and the text held one. A
// message box rather than a balloon, which the step's own balloon would replace at once.
inline constexpr const char16_t* kNoticeCutAtZero =
    u"TEXT CUT at NUL: the clipboard's text ends at its first NUL character, and what "
    u"follows it was not put there. The entry keeps it.";

}  // namespace

bool CKestrioDlg::SetTextToClipboard(const SharedText& text) {
    KTRACE("SetTextToClipboard\n");
    // The buffer is handed on, not copied. Where the clipboard's text ends at a zero, what
    // follows one could not be pasted: the text is written up to there, and a notice says so.
    SharedText block = text;
    bool cut = false;
    if (platform.ClipboardTextEndsAtZero()) {
        block = text.UpToZero();
        cut = block.ByteSize() < text.ByteSize();
    }

    // Written with no owner window: the clipboard is not tied to the main window.
    if (!platform.OpenClipboard(kNoWindow)) {
        ShowMessage(u"OpenClipboard FAIL");
        return false;
    }
    platform.EmptyClipboard();
    platform.SetClipboardData(Cf::Text, std::move(block));
    platform.CloseClipboard();
    if (cut) {
        KTRACE("SetTextToClipboard: cut at NUL\n");
        ShowMessage(kNoticeCutAtZero);
    }
    return true;
}

}  // namespace kestrio
