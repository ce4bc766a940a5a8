// The program's windows and dialogs, made from the resource templates by the dialog
// manager, their modal runs and their controls.
#include <algorithm>
#include <iterator>

#include "DialogTemplateBuilder.h"
#include "Win32Desktop.h"

namespace kestrio::win32 {

namespace {

HWND H(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

WindowHandle Handle(HWND hwnd) {
    return reinterpret_cast<WindowHandle>(hwnd);
}

constexpr wchar_t kControlProperty[] = L"Kestrio.Control";

bool IsEditControl(HWND hwnd) {
    wchar_t name[16] = {};
    ::GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
    return ::lstrcmpiW(name, L"Edit") == 0;
}

// A multi-line edit holds what the user pastes or types, however long: the system's
// default limit (32767 characters) would cut a long copied text the user edits.
constexpr WPARAM kEditLimit = 0x7FFFFFFE;

}  // namespace

// ---- Records
// -------------------------------------------------------------------------------------

WindowRec* Win32Desktop::FindWindowRec(HWND hwnd) const {
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second;
}

ControlRec* Win32Desktop::FindControlRec(HWND hwnd) const {
    auto it = controls.find(hwnd);
    return it == controls.end() ? nullptr : it->second;
}

WindowRec* Win32Desktop::NewRecord(CDialog& dialog, const DialogTemplate& tmpl, bool modal) {
    auto rec = std::make_unique<WindowRec>();
    rec->desktop = this;
    rec->dialog = &dialog;
    rec->tmpl = &tmpl;
    rec->modal = modal;
    records.push_back(std::move(rec));
    return records.back().get();
}

void Win32Desktop::ReleaseDeadRecords() {
    if (deliveryDepth != 0) {
        return;
    }
    std::erase_if(records, [](const std::unique_ptr<WindowRec>& rec) { return !rec->hwnd; });
    std::erase_if(controlRecords,
                  [](const std::unique_ptr<ControlRec>& rec) { return !rec->hwnd; });
}

void Win32Desktop::Unbind(WindowRec& rec) {
    if (rec.dialog && rec.dialog->m_hWnd == Handle(rec.hwnd)) {
        rec.dialog->m_hWnd = kNoWindow;
    }
    ::SetWindowLongPtrW(rec.hwnd, DWLP_USER, 0);
    windows.erase(rec.hwnd);
    if (rec.hwnd == mainWindow) {
        mainWindow = nullptr;
    }
    // The controls are gone by now: the fonts they were given can go too.
    for (HFONT font : rec.labelFonts) {
        ::DeleteObject(font);
    }
    rec.labelFonts.clear();
    rec.dialog = nullptr;
    rec.hwnd = nullptr;
}

// ---- The dialog procedure ----------------------------------------------------------------------

INT_PTR CALLBACK Win32Desktop::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* rec = reinterpret_cast<WindowRec*>(lParam);
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return rec->desktop->InitDialog(*rec, hwnd);
    }
    auto* rec = reinterpret_cast<WindowRec*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!rec) {
        return FALSE;
    }
    return rec->desktop->DialogMessage(*rec, message, wParam, lParam);
}

INT_PTR Win32Desktop::InitDialog(WindowRec& rec, HWND hwnd) {
    rec.hwnd = hwnd;
    windows[hwnd] = &rec;
    rec.dialog->m_hWnd = Handle(hwnd);
    if (rec.isMain) {
        mainWindow = hwnd;
        // An elevated program still hears of a restarted shell.
        ::ChangeWindowMessageFilterEx(hwnd, taskbarCreated, MSGFLT_ALLOW, nullptr);
    }
    rec.labelFonts = FitLabels(hwnd, *rec.tmpl);
    for (const ControlTemplate& control : rec.tmpl->controls) {
        if (control.kind == ControlKind::Edit && (control.style & ES_MULTILINE)) {
            ::SendMessageW(::GetDlgItem(hwnd, control.id), EM_SETLIMITTEXT, kEditLimit, 0);
        }
    }
    ++deliveryDepth;
    const bool setFocus = rec.dialog->OnInitDialog();
    --deliveryDepth;
    return setFocus ? TRUE : FALSE;
}

INT_PTR Win32Desktop::DialogMessage(WindowRec& rec, UINT message, WPARAM wParam, LPARAM lParam) {
    if (rec.defaultPending && rec.defaultMessage == message) {
        // DefWindowProc asked the dialog manager for its handling: let it have the message.
        rec.defaultPending = false;
        return FALSE;
    }
    if (const std::optional<INT_PTR> answer = HoldMessage(rec.hwnd, message, wParam)) {
        return *answer;
    }
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        return ControlColor(rec, message, reinterpret_cast<HDC>(wParam),
                            reinterpret_cast<HWND>(lParam));
    }
    if (message == WM_NCDESTROY) {
        Unbind(rec);
        return FALSE;
    }
    if (!rec.dialog) {
        return FALSE;
    }
    if (rec.isMain && taskbarCreated != 0 && message == taskbarCreated) {
        AddTrayIconAgain();
        return TRUE;
    }
    if (rec.isMain && message == WM_ENDSESSION && wParam) {
        EndSession();
        return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        ControlRec* control = FindControlRec(reinterpret_cast<HWND>(lParam));
        if (control && control->display && !TakeEditChange(*control)) {
            wParam = MAKEWPARAM(LOWORD(wParam), EN_MAXTEXT);
        }
    }
    HWND hwnd = rec.hwnd;
    ++deliveryDepth;
    const intptr_t result = rec.dialog->WindowProc(message, wParam, lParam);
    --deliveryDepth;
    if (!rec.hwnd) {
        return TRUE;  // destroyed meanwhile
    }
    switch (message) {
        case WM_PAINT:
            // A handler that drew without the paint cycle leaves nothing to paint again: its
            // own area only. A dialog does not clip its children, so ValidateRect would take
            // their pending paint too, and the main window's edit control would never draw
            // itself: a bare area, with its caret blinking and no text.
            ::RedrawWindow(hwnd, nullptr, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
            break;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(Icon(static_cast<int>(result), true));
        default:
            break;
    }
    ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR Win32Desktop::ControlColor(WindowRec& rec, UINT message, HDC dc, HWND control) {
    if (!rec.dialog) {
        return FALSE;
    }
    const auto type = static_cast<kestrio::CtlColor>(message - WM_CTLCOLORMSGBOX);
    ++deliveryDepth;
    const std::optional<uint32_t> color = rec.dialog->OnCtlColor(Handle(control), type);
    --deliveryDepth;
    if (!color) {
        return FALSE;
    }
    // The text's own background matches the brush.
    ::SetBkColor(dc, *color);
    return reinterpret_cast<INT_PTR>(Brush(*color));
}

HBRUSH Win32Desktop::Brush(uint32_t color) {
    HBRUSH& brush = brushes[color];
    if (!brush) {
        brush = ::CreateSolidBrush(color);
    }
    return brush;
}

HICON Win32Desktop::Icon(int iconId, bool big) {
    HICON& icon = icons[iconId * 2 + (big ? 1 : 0)];
    if (!icon) {
        const int size = ::GetSystemMetrics(big ? SM_CXICON : SM_CXSMICON);
        icon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON, size,
                                               size, LR_DEFAULTCOLOR));
        if (!icon) {
            // No icon resource (a test program): the system's application icon, copied so
            // that it can be destroyed like the others.
            icon = ::CopyIcon(::LoadIconW(nullptr, IDI_APPLICATION));
        }
    }
    return icon;
}

// ---- Making windows ----------------------------------------------------------------------------

HWND Win32Desktop::CreateFromTemplate(WindowRec& rec, HWND owner) {
    const std::vector<uint32_t> block = BuildDialogTemplate(*rec.tmpl);
    return ::CreateDialogIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(block.data()),
                                        owner, DialogProc, reinterpret_cast<LPARAM>(&rec));
}

WindowHandle Win32Desktop::CreateDialogWindow(CDialog& dialog, const DialogTemplate& tmpl,
                                              WindowHandle parent) {
    WindowRec* rec = NewRecord(dialog, tmpl, false);
    // A template with WS_VISIBLE is shown by the dialog manager once initialised.
    return Handle(CreateFromTemplate(*rec, H(parent)));
}

int Win32Desktop::DoModal(CDialog& dialog, const DialogTemplate& tmpl, WindowHandle owner) {
    HWND ownerHwnd = H(owner);
    WindowRec* rec = NewRecord(dialog, tmpl, true);
    rec->isMain = mainWindow == nullptr && ownerHwnd == nullptr;
    // The owner takes no input while its modal dialog runs.
    const bool disableOwner = ownerHwnd && ::IsWindowEnabled(ownerHwnd);
    if (disableOwner) {
        ::EnableWindow(ownerHwnd, FALSE);
    }
    HWND hwnd = CreateFromTemplate(*rec, ownerHwnd);
    if (!hwnd) {
        if (disableOwner) {
            ::EnableWindow(ownerHwnd, TRUE);
        }
        return -1;
    }
    if (rec->hwnd && !rec->endResult) {
        // A modal dialog is shown whether or not its template says so.
        ::ShowWindow(hwnd, SW_SHOW);
        RunModalLoop(*rec);
    }
    const int result = rec->endResult.value_or(Id::Cancel);
    // The owner comes back before the dialog goes, so that it takes the activation.
    if (disableOwner && ::IsWindow(ownerHwnd)) {
        ::EnableWindow(ownerHwnd, TRUE);
    }
    if (rec->hwnd) {
        ::DestroyWindow(rec->hwnd);
    }
    ReleaseDeadRecords();
    return result;
}

void Win32Desktop::RunModalLoop(WindowRec& rec) {
    MSG msg;
    while (rec.hwnd && !rec.endResult) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) {
            break;
        }
        if (got == 0) {
            // WM_QUIT belongs to an outer loop: hand it on.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!PreTranslate(rec, msg) && !(rec.hwnd && ::IsDialogMessageW(rec.hwnd, &msg))) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ReleaseDeadRecords();
    }
}

bool Win32Desktop::PreTranslate(WindowRec& rec, const MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || !rec.dialog) {
        return false;
    }
    if (msg.hwnd != rec.hwnd && !::IsChild(rec.hwnd, msg.hwnd)) {
        return false;
    }
    ++deliveryDepth;
    const bool consumed =
        rec.dialog->PreTranslateMessage(msg.message, Handle(msg.hwnd), msg.wParam, msg.lParam);
    --deliveryDepth;
    return consumed;
}

void Win32Desktop::EndDialog(WindowHandle dialog, int result) {
    WindowRec* rec = FindWindowRec(H(dialog));
    if (!rec) {
        return;
    }
    rec->endResult = result;
    if (rec->modal) {
        // Wakes the modal loop, which then sees the result.
        ::PostMessageW(rec->hwnd, WM_NULL, 0, 0);
    }
}

void Win32Desktop::EndSession() {
    // The system ends the process once this message has been answered: whatever runs
    // modally is left as it is, and the main window goes now, so its shut-down (the data
    // file, the tray icon) runs before the answer. Message boxes are not shown any more.
    sessionEnding = true;
    ::EndMenu();
    if (mainWindow) {
        ::DestroyWindow(mainWindow);
    }
}

// ---- Subclassed controls -----------------------------------------------------------------------

LRESULT CALLBACK Win32Desktop::ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = static_cast<ControlRec*>(::GetPropW(hwnd, kControlProperty));
    if (!control) {
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return control->desktop->ControlMessage(*control, message, wParam, lParam);
}

LRESULT Win32Desktop::ControlMessage(ControlRec& control, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
    const WNDPROC original = control.original;
    HWND hwnd = control.hwnd;
    HoldMessage(hwnd, message, wParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        ::RemovePropW(hwnd, kControlProperty);
        if (control.wnd && control.wnd->m_hWnd == Handle(hwnd)) {
            control.wnd->m_hWnd = kNoWindow;
        }
        controls.erase(hwnd);
        control.wnd = nullptr;
        control.hwnd = nullptr;
        return ::CallWindowProcW(original, hwnd, message, wParam, lParam);
    }
    if (!control.wnd) {
        return ::CallWindowProcW(original, hwnd, message, wParam, lParam);
    }
    ++deliveryDepth;
    const LRESULT result = control.wnd->WindowProc(message, wParam, lParam);
    --deliveryDepth;
    return result;
}

void Win32Desktop::SubclassDlgItem(CWnd& wnd, int controlId, WindowHandle dialog) {
    HWND hwnd = ::GetDlgItem(H(dialog), controlId);
    if (!hwnd || FindControlRec(hwnd)) {
        return;
    }
    auto control = std::make_unique<ControlRec>();
    control->desktop = this;
    control->wnd = &wnd;
    control->hwnd = hwnd;
    ::SetPropW(hwnd, kControlProperty, control.get());
    control->original = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProc)));
    controls[hwnd] = control.get();
    wnd.m_hWnd = Handle(hwnd);
    if (IsEditControl(hwnd) && (::GetWindowLongPtrW(hwnd, GWL_STYLE) & ES_MULTILINE)) {
        control->display.emplace();
        control->display->Set(control->shown);
    }
    controlRecords.push_back(std::move(control));
}

WindowHandle Win32Desktop::GetDlgItem(WindowHandle dialog, int controlId) {
    return Handle(::GetDlgItem(H(dialog), controlId));
}

// ---- Text, styles, geometry --------------------------------------------------------------------

void Win32Desktop::SetWindowText(WindowHandle window, const SharedText& text) {
    HWND hwnd = H(window);
    ControlRec* control = FindControlRec(hwnd);
    std::optional<std::u16string> shownForm;
    if (control && control->display) {
        shownForm = control->display->Set(text);
    }
    // The control keeps a copy of its own, as the system's edit control does; the text is
    // handed over from its buffer where that ends in a zero, with no copy on the way.
    if (shownForm) {
        ::SetWindowTextW(hwnd, ToWide(*shownForm).c_str());
    } else if (const char16_t* whole = text.Utf16CString()) {
        ::SetWindowTextW(hwnd, reinterpret_cast<const wchar_t*>(whole));
    } else {
        ::SetWindowTextW(hwnd, ToWide(text.ToU16()).c_str());
    }
    if (control) {
        control->shown = text;
    }
}

SharedText Win32Desktop::GetWindowText(WindowHandle window) {
    HWND hwnd = H(window);
    ControlRec* control = FindControlRec(hwnd);
    // An edit control the user has not changed since the program set its text holds that
    // text: it is given back without a copy.
    if (control && ::SendMessageW(hwnd, EM_GETMODIFY, 0, 0) == 0 && IsEditControl(hwnd)) {
        return control->shown;
    }
    if (control && control->display) {
        // Each change reached the text as it was made; one that somehow went unnoticed is
        // taken now, so the text never lags the control. While the rule weighs a change,
        // the text is the one before it, as the rule expects.
        if (!control->weighing) {
            TakeEditChange(*control);
        }
        return control->display->Text();
    }
    const int length = ::GetWindowTextLengthW(hwnd);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(hwnd, text.data(), length + 1);
    return FromWide(text.data(), static_cast<size_t>(std::max(copied, 0)));
}

void Win32Desktop::SetEditTextRule(WindowHandle window, EditTextRule rule) {
    if (ControlRec* control = FindControlRec(H(window)); control && control->display) {
        control->rule = std::move(rule);
    }
}

bool Win32Desktop::TakeEditChange(ControlRec& control) {
    HWND hwnd = control.hwnd;
    const int length = ::GetWindowTextLengthW(hwnd);
    std::wstring held(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
    const int copied = ::GetWindowTextW(hwnd, held.data(), length + 1);
    held.resize(static_cast<size_t>(std::max(copied, 0)));
    const std::u16string now = FromWide(held.data(), held.size());
    EditDisplay& display = *control.display;
    if (now == display.Shown()) {
        return true;
    }
    DWORD selStart = 0;
    DWORD selEnd = 0;
    ::SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                   reinterpret_cast<LPARAM>(&selEnd));
    EditDisplay::Change change = display.Changed(now, selEnd);
    control.weighing = true;
    const bool allowed = !control.rule || control.rule([&change] { return change.text; });
    control.weighing = false;
    if (allowed) {
        display.Accept(std::move(change));
        return true;
    }
    // Refused: the control shows what it showed before, with the caret where the change
    // began, and still counts as changed by the user.
    const std::u16string before(display.Shown());
    size_t at = 0;
    while (at < before.size() && at < now.size() && before[at] == now[at]) {
        ++at;
    }
    ::SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ToWide(before).c_str()));
    ::SendMessageW(hwnd, EM_SETSEL, at, at);
    ::SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(hwnd, EM_SETMODIFY, TRUE, 0);
    return false;
}

void Win32Desktop::ModifyStyleEx(WindowHandle window, uint32_t remove, uint32_t add) {
    HWND hwnd = H(window);
    const auto before = static_cast<uint32_t>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    const uint32_t after = (before & ~remove) | add;
    if (after == before) {
        return;
    }
    ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(after));
    // The topmost band is a place in the z-order, not a style the system reads back.
    if ((before ^ after) & WS_EX_TOPMOST) {
        ::SetWindowPos(hwnd, (after & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void Win32Desktop::SetIcon(WindowHandle window, int iconId, bool big) {
    ::SendMessageW(H(window), WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                   reinterpret_cast<LPARAM>(Icon(iconId, big)));
}

bool Win32Desktop::SetLayeredWindowAttributes(WindowHandle window, uint32_t colorKey, uint8_t alpha,
                                              uint32_t flags) {
    return ::SetLayeredWindowAttributes(H(window), colorKey, alpha, flags) != 0;
}

bool Win32Desktop::SetWindowPosTopmost(WindowHandle window, int x, int y, int cx, int cy,
                                       uint32_t flags) {
    return ::SetWindowPos(H(window), HWND_TOPMOST, x, y, cx, cy, flags) != 0;
}

WindowPlacement Win32Desktop::GetWindowPlacement(WindowHandle window) {
    WINDOWPLACEMENT native{};
    native.length = sizeof native;
    WindowPlacement placement;
    if (!::GetWindowPlacement(H(window), &native)) {
        return placement;
    }
    placement.length = native.length;
    placement.flags = native.flags;
    placement.showCmd = native.showCmd;
    placement.minPosition = {native.ptMinPosition.x, native.ptMinPosition.y};
    placement.maxPosition = {native.ptMaxPosition.x, native.ptMaxPosition.y};
    const RECT& r = native.rcNormalPosition;
    placement.normalPosition = {r.left, r.top, r.right, r.bottom};
    return placement;
}

bool Win32Desktop::SetWindowPlacement(WindowHandle window, const WindowPlacement& placement) {
    WINDOWPLACEMENT native{};
    native.length = sizeof native;
    native.flags = placement.flags;
    native.showCmd = placement.showCmd;
    native.ptMinPosition = {placement.minPosition.x, placement.minPosition.y};
    native.ptMaxPosition = {placement.maxPosition.x, placement.maxPosition.y};
    const Rect& r = placement.normalPosition;
    native.rcNormalPosition = {r.left, r.top, r.right, r.bottom};
    return ::SetWindowPlacement(H(window), &native) != 0;
}

bool Win32Desktop::MoveWindow(WindowHandle window, int x, int y, int width, int height,
                              bool repaint) {
    return ::MoveWindow(H(window), x, y, width, height, repaint ? TRUE : FALSE) != 0;
}

bool Win32Desktop::ShowWindow(WindowHandle window, int command) {
    return ::ShowWindow(H(window), command) != 0;
}

bool Win32Desktop::InvalidateRect(WindowHandle window, bool erase) {
    return ::InvalidateRect(H(window), nullptr, erase ? TRUE : FALSE) != 0;
}

Rect Win32Desktop::GetClientRect(WindowHandle window) {
    RECT r{};
    if (!::GetClientRect(H(window), &r)) {
        return {};
    }
    return {r.left, r.top, r.right, r.bottom};
}

bool Win32Desktop::IsIconic(WindowHandle window) {
    return ::IsIconic(H(window)) != 0;
}

void Win32Desktop::DrawIcon(WindowHandle window, int x, int y, int iconId) {
    HWND hwnd = H(window);
    if (HDC dc = ::GetDC(hwnd)) {
        ::DrawIcon(dc, x, y, Icon(iconId, true));
        ::ReleaseDC(hwnd, dc);
    }
}

// ---- Dialog controls ---------------------------------------------------------------------------

void Win32Desktop::SetTrackbarRange(WindowHandle control, int minimum, int maximum, bool redraw) {
    ::SendMessageW(H(control), TBM_SETRANGEMIN, FALSE, minimum);
    ::SendMessageW(H(control), TBM_SETRANGEMAX, redraw ? TRUE : FALSE, maximum);
}

void Win32Desktop::SetTrackbarPos(WindowHandle control, int position) {
    ::SendMessageW(H(control), TBM_SETPOS, TRUE, position);
}

int Win32Desktop::GetTrackbarPos(WindowHandle control) {
    return static_cast<int>(::SendMessageW(H(control), TBM_GETPOS, 0, 0));
}

void Win32Desktop::SetCheck(WindowHandle control, int state) {
    ::SendMessageW(H(control), BM_SETCHECK, static_cast<WPARAM>(state), 0);
}

int Win32Desktop::GetCheck(WindowHandle control) {
    return static_cast<int>(::SendMessageW(H(control), BM_GETCHECK, 0, 0));
}

void Win32Desktop::SetHotKey(WindowHandle control, uint32_t word) {
    ::SendMessageW(H(control), HKM_SETHOTKEY, word & 0xFFFF, 0);
}

uint32_t Win32Desktop::GetHotKey(WindowHandle control) {
    return static_cast<uint32_t>(::SendMessageW(H(control), HKM_GETHOTKEY, 0, 0)) & 0xFFFF;
}

void Win32Desktop::ListResetContent(WindowHandle list) {
    ::SendMessageW(H(list), LB_RESETCONTENT, 0, 0);
}

int Win32Desktop::ListAddString(WindowHandle list, const std::u16string& row) {
    const std::wstring text = ToWide(row);
    const LRESULT index =
        ::SendMessageW(H(list), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return index < 0 ? -1 : static_cast<int>(index);
}

int Win32Desktop::ListSetCurSel(WindowHandle list, int index) {
    return static_cast<int>(::SendMessageW(H(list), LB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

int Win32Desktop::ListSetTopIndex(WindowHandle list, int index) {
    return static_cast<int>(::SendMessageW(H(list), LB_SETTOPINDEX, static_cast<WPARAM>(index), 0));
}

int Win32Desktop::ListGetItemHeight(WindowHandle list) {
    return static_cast<int>(::SendMessageW(H(list), LB_GETITEMHEIGHT, 0, 0));
}

}  // namespace kestrio::win32
