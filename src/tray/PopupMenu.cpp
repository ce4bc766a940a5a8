// The popup menu: every visible history entry, the template groups in submenus, "Settings"
// and "Exit".
#include "app/KestrioDlg.h"
#include "shell/Trace.h"
#include "store/HistoryRing.h"
#include "tray/MenuLabels.h"

namespace kestrio {

namespace {

// WM_MENUSELECT's sign that the menu has closed: these flags with no menu.
constexpr uint32_t kMenuClosedFlags = 0xFFFF;
constexpr uint32_t kGroupCommandStride = 0x100;

}  // namespace

std::optional<Menu> CKestrioDlg::BuildPopupMenu() {
    Menu menu = LoadMenu(Res::PopupMenu);
    Menu* popup = GetSubMenu(menu, 0);
    if (popup == nullptr) {
        return std::nullopt;
    }

    // The visible serials, oldest first: each goes in above the first separator. The count
    // runs in 64 bits so that the last serial a 32-bit counter can hold still ends the loop.
    const int32_t capacity = textNum[0];
    int position = 0;
    for (int64_t serial = ring::FirstVisibleSerial(histSerial, capacity); serial <= histSerial;
         ++serial) {
        const auto slot =
            static_cast<size_t>(ring::SlotOfSerial(static_cast<int32_t>(serial), capacity));
        if (slot >= texts[0].size() || slot >= histTimes.size()) {
            continue;
        }
        const auto time = platform.FormatLocalTime(histTimes[slot], "%H:%M");
        InsertMenu(*popup, position, Res::CmdEntryFirst + static_cast<uint32_t>(slot),
                   HistoryMenuLabel(static_cast<int32_t>(serial), time,
                                    texts[0][slot].Prefix(kMenuTextChars)));
        ++position;
    }

    // After the insertions the separator stands at `position`, the groups just below it.
    for (int group = 1; group <= 3; ++group) {
        Menu* submenu = GetSubMenu(*popup, position + group);
        if (submenu == nullptr) {
            continue;
        }
        const auto& groupTexts = texts[static_cast<size_t>(group)];
        for (int32_t index = static_cast<int32_t>(groupTexts.size()) - 1; index >= 0; --index) {
            const uint32_t command = Res::CmdEntryFirst +
                                     kGroupCommandStride * static_cast<uint32_t>(group) +
                                     static_cast<uint32_t>(index);
            AppendMenu(*submenu, command,
                       TemplateMenuLabel(
                           index, groupTexts[static_cast<size_t>(index)].Prefix(kMenuTextChars)));
        }
    }

    return std::move(*popup);
}

void CKestrioDlg::ShowPopupMenu(Point screenPoint) {
    const std::optional<Menu> popup = BuildPopupMenu();
    if (!popup) {
        return;
    }
    // Returns when the menu has closed; a choice arrives afterwards as WM_COMMAND. The menu
    // is a copy, so captures filed meanwhile do not change what it shows.
    platform.TrackPopupMenu(*popup, Tpm::RightButton, screenPoint, m_hWnd);
}

void CKestrioDlg::OnRButtonDown() {
    // An edit in progress is stored first, so the menu lists what the user sees.
    CommitEditText();
    ShowPopupMenu(platform.GetCursorPos());
    Default();
}

void CKestrioDlg::OnExit() {
    platform.PostMessage(m_hWnd, Msg::Close, 0, 0);
}

void CKestrioDlg::OnMenuSelect(uint32_t itemId, uint32_t flags, uintptr_t sysMenu) {
    KTRACE("OnMenuSelect nItemID=0x%X, nFlags=0x%X, hSysMenu=0x%X\n", itemId, flags,
           static_cast<unsigned>(sysMenu));
    Default();
    // Escape is asked only when the menu closes: the query clears its pressed-since bit.
    if (flags == kMenuClosedFlags && sysMenu == 0 && platform.GetAsyncKeyState(Vk::Escape) != 0) {
        // The next tick gives the foreground back to the window the user came from.
        restoreForeground = true;
    }
}

}  // namespace kestrio
