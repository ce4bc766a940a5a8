// The list window: a borderless window beside the main window that lists the current
// group while the user browses, the current entry selected. The controller fills and
// places it (UpdateListWindow); this class only binds the list box and paints the margin.
#pragma once

#include <optional>

#include "shell/Wnd.h"

namespace kestrio {

class CKestrioList : public CDialog {
public:
    explicit CKestrioList(Platform& platform) : CDialog(platform) {}

    bool OnInitDialog() override;
    void DoDataExchange();
    void OnSize(uint32_t type, int cx, int cy);
    std::optional<uint32_t> OnCtlColor(WindowHandle control, CtlColor type) override;
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    WindowHandle listBox = kNoWindow;  // list box 1015
    // One of the controller's group brushes, chosen when the list is filled.
    const Brush* backgroundBrush = nullptr;
};

}  // namespace kestrio
