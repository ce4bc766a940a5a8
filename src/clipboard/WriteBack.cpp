// Putting a chosen or edited text on the clipboard.
#include <string>
#include <utility>

#include "app/KestrioDlg.h"
#include "shell/Trace.h"

namespace kestrio {

bool CKestrioDlg::SetTextToClipboard(const std::u16string& text) {
    KTRACE("SetTextToClipboard\n");
    // The clipboard's 8-bit text ends at its first zero, so that is where the text ends
    // for the conversion too.
    const std::u16string whole = text.substr(0, text.find(u'\0'));
    std::string block = platform.WideCharToMultiByte(whole);
    block.push_back('\0');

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
