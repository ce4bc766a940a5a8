// The controller's construction, message map, start-up and shut-down.
#include "app/KestrioDlg.h"

#include "settings/HotKeyRules.h"
#include "shell/Trace.h"
#include "ui/KestrioList.h"

namespace kestrio {

// Every group, not only the history, starts with textNum[0] empty slots. histTimes runs parallel
// to texts[0], one time per history slot, so the two must keep the same length. OnInitDialog
// writes slot 0 of both, which needs a capacity of at least one.
CKestrioDlg::CKestrioDlg(Platform& platform) : CDialog(platform), edit(platform) {
    for (size_t i = 0; i < groupBrushes.size(); ++i) {
        groupBrushes[i].color = kGroupColors[i];
    }
    for (auto& group : texts) {
        group.assign(static_cast<size_t>(textNum[0]), SharedText());
    }
    histTimes.assign(static_cast<size_t>(textNum[0]), 0);
}

// Defined here and not in the header, because the header only forward-declares CKestrioList and
// the unique_ptr in listWnd needs the complete type to delete it.
CKestrioDlg::~CKestrioDlg() = default;

// Unpacks each message's parameters and hands them to one handler. A case that returns ends the
// message here; one that breaks, such as a command nobody claims, goes on to CDialog::WindowProc.
intptr_t CKestrioDlg::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    MessageScope scope(*this, message, wParam, lParam);
    switch (message) {
        case Msg::HotKey:
            // The id comes in wParam, the modifiers in the low word of lParam and the key in its
            // high word: 0x00260002 gives modifiers 2 and key 0x26.
            OnHotKey(static_cast<uint32_t>(wParam), LoWord(static_cast<uint64_t>(lParam)),
                     HiWord(static_cast<uint64_t>(lParam)));
            return 1;
        case Msg::TrayCallback: {
            intptr_t result = 0;
            bool handled = false;
            // The result counts only when the handler sets handled; otherwise the message gets its
            // default treatment.
            OnTrayNotify(wParam, lParam, result, handled);
            if (handled) {
                return result;
            }
            return Default();
        }
        case Msg::GetHotKeyOfAction:
            // The comparison is unsigned, so a negative index arrives as a huge value and is
            // answered with 0, like any other index past the end.
            return wParam < static_cast<uintptr_t>(kHotKeyCount) ? settings.hotKey[wParam] : 0;
        case Msg::GetChordModifiers:
            return ChordModifiers(settings.ctrl, settings.shift, settings.alt, settings.win);
        case Msg::GetPopupMenu: {
            // lParam is the address of a Menu the sender owns, in this same process. It is written
            // only when a menu was built, and the answer 1 tells the sender so.
            std::optional<Menu> popup = BuildPopupMenu();
            if (!popup || lParam == 0) {
                return 0;
            }
            *reinterpret_cast<Menu*>(lParam) = std::move(*popup);
            return 1;
        }
        case Msg::Paint:
            OnPaint();
            return 0;
        case Msg::QueryDragIcon:
            return OnQueryDragIcon();
        case Msg::Activate:
            OnActivate(LoWord(wParam), static_cast<WindowHandle>(lParam), HiWord(wParam) != 0);
            return 0;
        case Msg::Size:
            // Width is the low word and height the high word: 0x00500190 means 400 x 80.
            OnSize(static_cast<uint32_t>(wParam),
                   static_cast<int>(LoWord(static_cast<uint64_t>(lParam))),
                   static_cast<int>(HiWord(static_cast<uint64_t>(lParam))));
            return 0;
        case Msg::LButtonDown:
            OnLButtonDown();
            return 0;
        case Msg::MouseMove:
            OnMouseMove();
            return 0;
        case Msg::LButtonUp:
            OnLButtonUp();
            return 0;
        case Msg::Timer:
            OnTimer(wParam);
            return 0;
        case Msg::DrawClipboard:
            OnDrawClipboard();
            return 0;
        case Msg::ChangeCbChain:
            OnChangeCbChain(static_cast<WindowHandle>(wParam), static_cast<WindowHandle>(lParam));
            return 0;
        case Msg::RButtonDown:
            OnRButtonDown();
            return 0;
        case Msg::Destroy:
            OnDestroy();
            return 0;
        case Msg::EndSession:
            OnEndSession(wParam != 0);
            return 0;
        case Msg::MenuSelect:
            OnMenuSelect(LoWord(wParam), HiWord(wParam), static_cast<uintptr_t>(lParam));
            return 0;
        case Msg::Command: {
            // The low word names the control or menu item and the high word the notification. Menu
            // commands carry 0 there, which keeps them apart from the edit control's notices.
            const uint32_t id = LoWord(wParam);
            const uint32_t notify = HiWord(wParam);
            if (notify == Notify::EditChange && id == static_cast<uint32_t>(Res::Edit)) {
                OnEnChangeEdit();
                return 0;
            }
            if (notify == Notify::EditMaxText && id == static_cast<uint32_t>(Res::Edit)) {
                OnEnMaxText();
                return 0;
            }
            if (notify == 0 && id == Res::CmdExit) {
                OnExit();
                return 0;
            }
            if (notify == 0 && id == Res::CmdSettings) {
                OnSettings();
                return 0;
            }
            if (notify == 0 && id >= Res::CmdEntryFirst && id <= Res::CmdEntryLast) {
                OnExecMenu(id);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CKestrioDlg::DoDataExchange() {
    platform.SubclassDlgItem(edit, Res::Edit, m_hWnd);
    edit.parentWnd = m_hWnd;
    // The rule receives a function that yields the changed text, so the text need only be built if
    // the rule asks for it. The lambda holds this, so the controller must outlive the edit
    // control's use of it.
    platform.SetEditTextRule(platform.GetDlgItem(m_hWnd, Res::Edit),
                             [this](const std::function<std::u16string()>& changed) {
                                 return EditKeepsEntryLine(changed);
                             });
}

SharedText CKestrioDlg::GetEditText() {
    return platform.GetWindowText(platform.GetDlgItem(m_hWnd, Res::Edit));
}

// As no change notification follows, OnEnChangeEdit does not run for text set here. Callers set
// displaySource themselves to say where the text came from.
void CKestrioDlg::SetEditText(const SharedText& text) {
    platform.SetWindowText(platform.GetDlgItem(m_hWnd, Res::Edit), text);
}

void CKestrioDlg::ShowMessage(const std::u16string& text) {
    platform.MessageBox(m_hWnd, text, std::u16string(kAppName), Mb::Ok);
}

bool CKestrioDlg::OnInitDialog() {
    // No task-bar button.
    platform.ModifyStyleEx(m_hWnd, ExStyle::AppWindow, ExStyle::ToolWindow);
    DoDataExchange();
    const bool result = CDialog::OnInitDialog();
    platform.SetIcon(m_hWnd, icon, true);
    platform.SetIcon(m_hWnd, icon, false);
    // Only marks the join as due; it is left to a tick, once the timer set below is running.
    chainState = ChainState::JoinDue;
    platform.SetWindowText(m_hWnd, std::u16string(kAppName));

    curGroup = 0;
    curIndex = {0, 0, 0, 0};
    // The history starts with one entry in slot 0, timed now; its text is filled in further down,
    // after the data file is read.
    histCount = 1;
    histNewest = 0;
    histSerial = 0;
    histTimes[static_cast<size_t>(histNewest)] = platform.Now();

    trayData = NotifyIconData{};
    trayData.cbSize = 952;
    trayData.uID = 0;
    trayData.hWnd = m_hWnd;
    trayData.uFlags = Nif::Message | Nif::Icon | Nif::Tip;
    trayData.hIcon = icon;
    trayData.uCallbackMessage = Msg::TrayCallback;
    trayData.szTip = std::u16string(kTipText);
    trayData.uTimeout = 10000;
    trayData.dwInfoFlags = Niif::NoSound;
    platform.Shell_NotifyIcon(Nim::Add, trayData);

    SetViewState();
    platform.SetTimer(m_hWnd, kTimerId, kTickMs);

    // Default rectangle: 400 x 80 pixels in the primary screen's bottom-right corner.
    windowPlacement = platform.GetWindowPlacement(m_hWnd);
    // windowRect is a reference into windowPlacement, so these lines edit the placement just
    // fetched and must come after that fetch. On a 1920 x 1080 screen, left becomes 1520 and top
    // 1000.
    windowRect.right = platform.GetSystemMetrics(Sm::CxScreen);
    windowRect.bottom = platform.GetSystemMetrics(Sm::CyScreen);
    windowRect.left = windowRect.right - 400;
    windowRect.top = windowRect.bottom - 80;
    platform.SetWindowPlacement(m_hWnd, windowPlacement);

    clampCountdown = 10000;
    // Loading comes first so that the hot keys are registered from the settings as they stand
    // after it.
    LoadDataFile();
    RegisterHotKeys();

    texts[0][0] = std::u16string(kTipText);
    // The timer runs already, and a refused hot key's message box above lets ticks run: the
    // first of them may have read the clipboard. What it showed stays, or the tip text,
    // shown as chosen, would replace the user's clipboard when the window next loses the
    // focus.
    if (!clipboardRead) {
        SetEditText(texts[0][0]);
        displaySource = DisplaySource::Chosen;
    }

    listWnd = std::make_unique<CKestrioList>(platform);
    platform.CreateDialogWindow(*listWnd, kListDialogTemplate, m_hWnd);
    return result;
}

void CKestrioDlg::OnDestroy() {
    Default();
    // Passing false means no new join is made due, as the window is going away.
    LeaveClipboardChain(false);
    // Text still only in the edit control must reach its entry before the file is written, so the
    // commit has to precede the save.
    CommitEditText();
    SaveDataFile();
    platform.Shell_NotifyIcon(Nim::Delete, trayData);
}

// Only the steps of the shut-down that keep the user's work, and nothing that needs the
// desktop's windows: when the desktop has gone, the window may never be destroyed.
void CKestrioDlg::OnEndSession(bool ending) {
    // False means the session goes on after all, and the program with it, so nothing is saved
    // early.
    if (!ending) {
        return;
    }
    CommitEditText();
    SaveDataFile();
}

}  // namespace kestrio
