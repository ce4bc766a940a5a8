// The main window itself: painting, the edit control's layout, dragging by the margin, the
// key filter, the background colour by group, and the edit control's right button.
#include "app/KestrioDlg.h"
#include "shell/Trace.h"
#include "ui/ViewRules.h"

namespace kestrio {

namespace {

// The margin around the edit control, in which the group colour shows.
constexpr int kMarginLeft = 4;
constexpr int kMarginTop = 3;
constexpr int kMarginsX = 7;  // left 4, right 3
constexpr int kMarginsY = 6;  // top 3, bottom 3

constexpr size_t kNoGroupBrush = 4;

}  // namespace

void CKestrioDlg::OnPaint() {
    if (!platform.IsIconic(m_hWnd)) {
        Default();
        return;
    }
    // The desktop has no paint context to hand over here; the erase request carries none.
    platform.SendMessage(m_hWnd, Msg::IconEraseBkgnd, 0, 0);
    const int iconWidth = platform.GetSystemMetrics(Sm::CxIcon);
    const int iconHeight = platform.GetSystemMetrics(Sm::CyIcon);
    const Rect client = platform.GetClientRect(m_hWnd);
    const int x = (client.Width() - iconWidth + 1) / 2;
    const int y = (client.Height() - iconHeight + 1) / 2;
    platform.DrawIcon(m_hWnd, x, y, icon);
}

int CKestrioDlg::OnQueryDragIcon() {
    return icon;
}

void CKestrioDlg::OnSize(uint32_t /*type*/, int cx, int cy) {
    Default();
    // Before start-up the edit control is not bound yet.
    if (chainState == ChainState::NotStarted) {
        return;
    }
    // A client area smaller than the margins gives the edit control no room rather than a
    // negative size.
    platform.MoveWindow(edit.m_hWnd, kMarginLeft, kMarginTop, view::InnerSize(cx, kMarginsX),
                        view::InnerSize(cy, kMarginsY), true);
}

void CKestrioDlg::OnLButtonDown() {
    platform.SetCapture(m_hWnd);
    dragStartCursor = platform.GetCursorPos();
    dragStartPlacement = platform.GetWindowPlacement(m_hWnd);
    dragging = true;
    Default();
    platform.SetCursor(Cursor::SizeAll);
}

void CKestrioDlg::OnMouseMove() {
    platform.SetCursor(Cursor::SizeAll);
    if (dragging) {
        // Always from the start of the drag, so rounding or lost moves never accumulate.
        const Point cursor = platform.GetCursorPos();
        const int32_t dx = view::WrapSub(cursor.x, dragStartCursor.x);
        const int32_t dy = view::WrapSub(cursor.y, dragStartCursor.y);
        windowPlacement = dragStartPlacement;
        windowRect.left = view::WrapAdd(windowRect.left, dx);
        windowRect.right = view::WrapAdd(windowRect.right, dx);
        windowRect.top = view::WrapAdd(windowRect.top, dy);
        windowRect.bottom = view::WrapAdd(windowRect.bottom, dy);
        platform.SetWindowPlacement(m_hWnd, windowPlacement);
    }
    Default();
}

void CKestrioDlg::OnLButtonUp() {
    dragging = false;
    platform.ReleaseCapture();
    Default();
}

std::optional<uint32_t> CKestrioDlg::OnCtlColor(WindowHandle control, CtlColor type) {
    const std::optional<uint32_t> standard = CDialog::OnCtlColor(control, type);
    const size_t brush =
        (curGroup >= 0 && curGroup < kGroupCount) ? static_cast<size_t>(curGroup) : kNoGroupBrush;
    if (type == CtlColor::Dlg) {
        KTRACE("OnCtlColor() t=%d\n", curGroup);
        return groupBrushes[brush].color;
    }
    // Without a group the text is not an entry: the edit control greys out as well.
    if (type == CtlColor::Edit && brush == kNoGroupBrush) {
        return groupBrushes[kNoGroupBrush].color;
    }
    return standard;
}

bool CKestrioDlg::PreTranslateMessage(uint32_t message, WindowHandle target, uintptr_t wParam,
                                      intptr_t lParam) {
    if (message == Msg::KeyDown && (target == m_hWnd || target == edit.m_hWnd)) {
        switch (wParam) {
            case Vk::Prior:
                HistoryBackward();
                return true;
            case Vk::Next:
                HistoryForward();
                return true;
            case Vk::Escape:
                // A dialog would close on Escape; this window only closes on "Exit".
                return true;
            default:
                break;
        }
    }
    return CDialog::PreTranslateMessage(message, target, wParam, lParam);
}

intptr_t CMyEdit::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == Msg::RButtonDown) {
        // The popup menu belongs to the main window; it reads the cursor itself, so the
        // control-relative position in lParam does no harm.
        platform.PostMessage(parentWnd, Msg::RButtonDown, wParam, lParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace kestrio
