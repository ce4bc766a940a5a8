// Putting a chosen or edited text on the clipboard.
#include <string>
#include <utility>

#include "app/KestrioDlg.h"
#include "shell/Trace.h"

namespace kestrio {

bool CKestrioDlg::SetTextToClipboard(const SharedText& text) {
    KTRACE("SetTextToClipboard\n");
    // The clipboard's text ends at its first zero, as a C string does; the buffer is handed
    // on, not copied.
    SharedText block = text.UpToZero();

    // Written with no owner window: the clipboard is not tied to the main window.
    if (!platform.OpenClipboard(kNoWindow)) {
        ShowMessage(u"OpenClipboard FAIL");
        return false;
    }
    platform.EmptyClipboard();
    platform.SetClipboardData(Cf::Text, std::move(block));
    platform.CloseClipboard();
    return true;
}

}  // namespace kestrio
