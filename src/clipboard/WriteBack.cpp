// Putting a chosen or edited text on the clipboard.
#include <string>
#include <utility>

#include "app/KestrioDlg.h"
#include "shell/Trace.h"

namespace kestrio {

bool CKestrioDlg::SetTextToClipboard(const SharedText& text) {
    // Until the clipboard has been read once it holds what the user copied before the
    // program started, which no step may replace unfiled; a clipboard that never opens (a
    // desktop that shows the program none) is never written over, and no step asks the
    // user about a clipboard that cannot be reached.
    if (!clipboardRead) {
        return false;
    }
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
