// Filling, placing and hiding the list window that shows the current group while the user
// browses.
#include <string>

#include "app/KestrioDlg.h"
#include "shell/Text.h"
#include "ui/KestrioList.h"
#include "ui/ViewRules.h"

namespace kestrio {

namespace {

constexpr int kListMarginLeft = 4;
constexpr int kListMarginTop = 3;
constexpr int kListMarginsX = 7;
constexpr int kListMarginsY = 6;

}  // namespace

void CKestrioDlg::UpdateListWindow() {
    if (!listWnd) {
        return;
    }
    const WindowHandle list = listWnd->m_hWnd;
    const WindowHandle box = listWnd->listBox;
    const int32_t g = curGroup;
    int32_t selected = 0;

    if (g == 0) {
        const int32_t capacity = textNum[0];
        if (capacity <= 0) {
            return;
        }
        const int32_t first = view::HistoryFirstSerial(histSerial, capacity);
        if (listDirty) {
            platform.ListResetContent(box);
            for (int32_t serial = first; serial <= histSerial; ++serial) {
                const auto slot = static_cast<size_t>(serial % capacity);
                // A time the desktop cannot show leaves the brackets empty.
                const std::u16string time =
                    platform.FormatLocalTime(histTimes[slot], "%H:%M").value_or(u"");
                std::u16string row = Format16("%02d [", serial);
                row += time;
                row += u"] ";
                row += view::ListRowText(texts[0][slot].Prefix(view::kListRowTextMax));
                platform.ListAddString(box, view::CleanListRow(row));
            }
        }
        selected = view::HistoryRow(curIndex[0], first, capacity);
    } else if (g >= 1 && g < kGroupCount) {
        const auto& group = texts[static_cast<size_t>(g)];
        if (listDirty) {
            platform.ListResetContent(box);
            for (int32_t index = textNum[static_cast<size_t>(g)] - 1; index >= 0; --index) {
                std::u16string row = Format16("%02d: ", index);
                row += view::ListRowText(
                    group[static_cast<size_t>(index)].Prefix(view::kListRowTextMax));
                platform.ListAddString(box, view::CleanListRow(row));
            }
        }
        selected =
            view::TemplateRow(curIndex[static_cast<size_t>(g)], textNum[static_cast<size_t>(g)]);
    } else {
        // No group: nothing to list; the window stays as it is.
        return;
    }

    if (listDirty) {
        listWnd->backgroundBrush = &groupBrushes[static_cast<size_t>(g)];
        const Rect main = platform.GetWindowPlacement(m_hWnd).normalPosition;
        const int32_t virtualTop = platform.GetSystemMetrics(Sm::YVirtualScreen);
        const int32_t virtualBottom =
            view::WrapAdd(virtualTop, platform.GetSystemMetrics(Sm::CyVirtualScreen));
        const int32_t top = view::ListGoesAbove(main, virtualTop, virtualBottom)
                                ? view::WrapSub(main.top, settings.listHeight)
                                : main.bottom;
        const int32_t width = view::WrapSub(main.right, main.left);
        platform.SetWindowPosTopmost(list, main.left, top, width, settings.listHeight,
                                     Swp::NoActivate);
        // A list window lower than its margins (listHeight below 6) gets a list box of
        // height 0 instead of a negative one, which desktops treat in different ways.
        platform.MoveWindow(box, kListMarginLeft, kListMarginTop,
                            view::InnerSize(width, kListMarginsX),
                            view::InnerSize(settings.listHeight, kListMarginsY), true);
        // Like the main window at rest: seen through, and never in the way of a click.
        platform.ModifyStyleEx(list, 0, ExStyle::Layered | ExStyle::Transparent);
        platform.SetLayeredWindowAttributes(
            list, 0, static_cast<uint8_t>(settings.listAlpha & 0xFF), Lwa::Alpha);
        platform.ShowWindow(list, Sw::ShowNoActivate);
        listDirty = false;
    }

    platform.ListSetCurSel(box, selected);
    const int itemHeight = platform.ListGetItemHeight(box);
    platform.ListSetTopIndex(box, view::ListTopIndex(selected, settings.listHeight, itemHeight));
}

void CKestrioDlg::HideListWindow() {
    if (listWnd) {
        platform.ShowWindow(listWnd->m_hWnd, Sw::Hide);
    }
    listDirty = true;
}

}  // namespace kestrio
