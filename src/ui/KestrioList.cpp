#include "ui/KestrioList.h"

#include "res/Resources.h"

namespace kestrio {

bool CKestrioList::OnInitDialog() {
    const bool result = CDialog::OnInitDialog();
    DoDataExchange();
    // Placeholders until the first browsing step fills the list.
    platform.ListAddString(listBox, u"hoge");
    platform.ListAddString(listBox, u"foo");
    return result;
}

void CKestrioList::DoDataExchange() {
    listBox = GetDlgItem(Res::ListBox);
}

// The list box is laid out by the controller when it places the window.
void CKestrioList::OnSize(uint32_t /*type*/, int /*cx*/, int /*cy*/) {
    Default();
}

std::optional<uint32_t> CKestrioList::OnCtlColor(WindowHandle control, CtlColor type) {
    const std::optional<uint32_t> standard = CDialog::OnCtlColor(control, type);
    if (type == CtlColor::Dlg && backgroundBrush != nullptr) {
        return backgroundBrush->color;
    }
    return standard;
}

intptr_t CKestrioList::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == Msg::Size) {
        MessageScope scope(*this, message, wParam, lParam);
        OnSize(static_cast<uint32_t>(wParam),
               static_cast<int>(LoWord(static_cast<uint64_t>(lParam))),
               static_cast<int>(HiWord(static_cast<uint64_t>(lParam))));
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace kestrio
