// The simulated desktop's dialogs: modal runs, their controls, and what a test does in them.
#include <algorithm>

#include "SimDesktop.h"
#include "SimImpl.h"
#include "shell/Wnd.h"

namespace kestrio::sim {

// ============================================================================================
// Impl: the dialog manager's view
// ============================================================================================

std::vector<imitation::DialogControlInfo> SimDesktop::Impl::DialogControls(WindowHandle dialog) {
    std::vector<imitation::DialogControlInfo> result;
    // The list keeps template order, which PressKey passes on to the rule for dialog keys. A
    // dialog that tabOrder does not know gets an empty entry here and so an empty list, not an
    // error.
    for (WindowHandle handle : tabOrder[dialog]) {
        if (const SimControl* control = FindControl(handle)) {
            result.push_back({control->id, control->kind, control->style});
        }
    }
    return result;
}

int SimDesktop::Impl::ControlId(WindowHandle control) {
    const SimControl* found = FindControl(control);
    return found ? found->id : -1;
}

WindowHandle SimDesktop::Impl::ControlHandle(WindowHandle dialog, int id) {
    // The same lookup as GetDlgItem, but it leaves no entry in `calls`, so lookups made by the
    // simulator itself do not show up among the program's calls.
    const SimWindow* window = Live(dialog);
    if (!window) {
        return kNoWindow;
    }
    auto c = window->controls.find(id);
    return c == window->controls.end() ? kNoWindow : c->second.handle;
}

// ============================================================================================
// SimDesktop: the test API
// ============================================================================================

void SimDesktop::SetTrackbar(WindowHandle dialog, int id, int position) {
    impl->WakeHeldTimers();
    SimControl& control = DialogControl(dialog, id);
    // std::clamp is undefined when its upper bound lies below the lower one, so a reversed range
    // shrinks to its minimum: with 10 to 0 any position becomes 10. No message is sent; the
    // program finds the new position when it next asks for it.
    control.trackPos =
        std::clamp(position, control.trackMin, std::max(control.trackMin, control.trackMax));
}

void SimDesktop::ClickCheckBox(WindowHandle dialog, int id) {
    impl->WakeHeldTimers();
    SimControl& control = DialogControl(dialog, id);
    // Any state other than Checked turns into Checked. The change comes before the message, so a
    // handler that calls GetCheck already reads the new state.
    control.check = control.check == Bst::Checked ? Bst::Unchecked : Bst::Checked;
    impl->Deliver(dialog, Msg::Command, MakeLong(static_cast<uint32_t>(id), Notify::ButtonClicked),
                  static_cast<intptr_t>(control.handle));
    impl->Pump();
}

void SimDesktop::SetHotKeyControl(WindowHandle dialog, int id, uint32_t word) {
    impl->WakeHeldTimers();
    DialogControl(dialog, id).hotKeyWord = word;
}

void SimDesktop::SetEditByUser(WindowHandle dialog, int id, const std::u16string& text) {
    impl->WakeHeldTimers();
    SimControl& control = DialogControl(dialog, id);
    // A control without a rule takes any text. The rule judges the complete new text, and the
    // outcome is all or nothing: a refused text leaves the old one in place and is reported as
    // EditMaxText instead of EditChange.
    const bool allowed = !control.rule || control.rule([&text] { return text; });
    if (allowed) {
        control.text = text;
    }
    impl->Deliver(
        dialog, Msg::Command,
        MakeLong(static_cast<uint32_t>(id), allowed ? Notify::EditChange : Notify::EditMaxText),
        static_cast<intptr_t>(control.handle));
    // Delivers what the handler posted, so the test sees the finished effect of the input when the
    // call returns.
    impl->Pump();
}

void SimDesktop::PressButton(WindowHandle dialog, int id) {
    impl->WakeHeldTimers();
    SimWindow* window = impl->Live(dialog);
    // Misuse throws and does not return, so `window` can be used without a further check below.
    if (!window) {
        Misuse("PressButton on a window that is gone");
    }
    auto c = window->controls.find(id);
    // Ok and Cancel are accepted even if the dialog has no such button, since Enter and Esc send
    // these commands in a dialog without one. The command then carries kNoWindow as its control
    // handle.
    if (c == window->controls.end() && id != Id::Ok && id != Id::Cancel) {
        Misuse("PressButton: no control " + std::to_string(id));
    }
    const WindowHandle button = c == window->controls.end() ? kNoWindow : c->second.handle;
    impl->Deliver(dialog, Msg::Command, MakeLong(static_cast<uint32_t>(id), Notify::ButtonClicked),
                  static_cast<intptr_t>(button));
    impl->Pump();
}

SimControl& SimDesktop::DialogControl(WindowHandle dialog, int id) {
    SimWindow* window = impl->Find(dialog);
    if (!window) {
        Misuse("no dialog " + std::to_string(dialog));
    }
    auto c = window->controls.find(id);
    if (c == window->controls.end()) {
        Misuse("dialog has no control " + std::to_string(id));
    }
    // This is the stored control itself and not a copy, so what the test API writes through it is
    // what the program's getters return.
    return c->second;
}

// ============================================================================================
// Platform: dialogs
// ============================================================================================

int SimDesktop::DoModal(CDialog& dialog, const DialogTemplate& tmpl, WindowHandle owner) {
    calls.push_back("DoModal");
    const bool isMain = tmpl.id == Res::MainDialog;
    // Without an owner a dialog belongs to the application's main window, as in the
    // framework the program was written for.
    if (owner == kNoWindow && !isMain && impl->Live(impl->mainWindow)) {
        owner = impl->mainWindow;
    }
    // Template 102 is the program's main window.
    const WindowHandle handle = impl->CreateFromTemplate(dialog, tmpl, owner, isMain);
    if (isMain) {
        impl->ChangeActivation(handle, Wa::Active);
    }
    {
        Impl::ModalLoop loop(*impl);
        const int savedMainFloor = impl->mainLoopFloor;
        if (isMain) {
            // Must follow the construction of `loop`, which sets `floor` to the current depth. A
            // dialog opened later from a handler gets a higher floor of its own, while
            // mainLoopFloor keeps that of the main run.
            impl->mainLoopFloor = impl->floor;
        }
        // A destructor restores the value even when a test callback throws, as Misuse does. It
        // runs before that of `loop`, being declared after it.
        struct RestoreMainFloor {
            int& value;
            int saved;
            ~RestoreMainFloor() { value = saved; }
        } restoreMainFloor{impl->mainLoopFloor, savedMainFloor};
        // Messages posted while the dialog was being created are handled before the test's
        // callback acts on it. One of them may already close the dialog, hence the Live check
        // before dialogAnswer.
        impl->Pump();
        if (isMain) {
            if (mainLoop) {
                mainLoop(*this);
            }
        } else if (dialogAnswer && impl->Live(handle)) {
            dialogAnswer(*this, handle);
        }
        impl->Pump();
    }
    // Find and not Live, because the window may be gone by now while its record, with the result,
    // is still kept.
    SimWindow& window = *impl->Find(handle);
    // A run that nobody ended counts as cancelled: with no dialogAnswer set and no call to
    // EndDialog, the caller gets Id::Cancel.
    if (!window.endResult) {
        window.endResult = Id::Cancel;
    }
    impl->Destroy(handle);
    if (isMain) {
        // The dialog of a modal run is the caller's, and ends with the call.
        impl->mainDialog = nullptr;
    }
    // The reference outlives Destroy: records of destroyed windows stay in `windows`, and a
    // std::map does not move its elements.
    return *window.endResult;
}

void SimDesktop::EndDialog(WindowHandle dialog, int result) {
    calls.push_back("EndDialog");
    SimWindow* window = impl->Live(dialog);
    if (!window) {
        return;
    }
    // The result is only stored here; DoModal reads it after its last Pump. While the window
    // lives, a later call replaces an earlier result.
    window->endResult = result;
    impl->FinishEndedMain();
}

void SimDesktop::SubclassDlgItem(CWnd& wnd, int controlId, WindowHandle dialog) {
    calls.push_back("SubclassDlgItem");
    // GetDlgItem records itself too, so one call of this method adds two entries to `calls`. If
    // the control is missing, `wnd` keeps the handle it had.
    const WindowHandle control = GetDlgItem(dialog, controlId);
    if (control == kNoWindow) {
        return;
    }
    // A plain pointer without ownership: the CWnd must live as long as messages can reach this
    // control.
    impl->subclassed[control] = &wnd;
    wnd.m_hWnd = control;
}

WindowHandle SimDesktop::GetDlgItem(WindowHandle dialog, int controlId) {
    calls.push_back("GetDlgItem");
    SimWindow* window = impl->Live(dialog);
    if (!window) {
        return kNoWindow;
    }
    auto c = window->controls.find(controlId);
    return c == window->controls.end() ? kNoWindow : c->second.handle;
}

// ============================================================================================
// Platform: dialog controls
// ============================================================================================

void SimDesktop::SetTrackbarRange(WindowHandle control, int minimum, int maximum, bool) {
    calls.push_back("SetTrackbarRange");
    if (SimControl* c = impl->FindControl(control)) {
        c->trackMin = minimum;
        c->trackMax = maximum;
        // The old position is pulled into the new range: 80 in 0 to 100 becomes 50 when the range
        // shrinks to 0 to 50.
        c->trackPos = std::clamp(c->trackPos, minimum, std::max(minimum, maximum));
    }
}

void SimDesktop::SetTrackbarPos(WindowHandle control, int position) {
    calls.push_back("SetTrackbarPos");
    if (SimControl* c = impl->FindControl(control)) {
        c->trackPos = std::clamp(position, c->trackMin, std::max(c->trackMin, c->trackMax));
    }
}

int SimDesktop::GetTrackbarPos(WindowHandle control) {
    calls.push_back("GetTrackbarPos");
    SimControl* c = impl->FindControl(control);
    return c ? c->trackPos : 0;
}

void SimDesktop::SetCheck(WindowHandle control, int state) {
    calls.push_back("SetCheck");
    if (SimControl* c = impl->FindControl(control)) {
        c->check = state;
    }
}

int SimDesktop::GetCheck(WindowHandle control) {
    calls.push_back("GetCheck");
    SimControl* c = impl->FindControl(control);
    return c ? c->check : 0;
}

void SimDesktop::SetHotKey(WindowHandle control, uint32_t word) {
    calls.push_back("SetHotKey");
    if (SimControl* c = impl->FindControl(control)) {
        c->hotKeyWord = word;
    }
}

uint32_t SimDesktop::GetHotKey(WindowHandle control) {
    calls.push_back("GetHotKey");
    SimControl* c = impl->FindControl(control);
    return c ? c->hotKeyWord : 0;
}

namespace {
constexpr int kListError = -1;  // LB_ERR
}

void SimDesktop::ListResetContent(WindowHandle list) {
    calls.push_back("ListResetContent");
    if (SimControl* c = impl->FindControl(list)) {
        // Selection and top index refer to rows, so they are reset together with them.
        c->rows.clear();
        c->curSel = -1;
        c->topIndex = 0;
    }
}

int SimDesktop::ListAddString(WindowHandle list, const std::u16string& row) {
    calls.push_back("ListAddString");
    SimControl* c = impl->FindControl(list);
    if (!c) {
        return kListError;
    }
    c->rows.push_back(row);
    // Rows are appended and never sorted, so the first one gets index 0 and the third gets 2.
    return static_cast<int>(c->rows.size()) - 1;
}

int SimDesktop::ListSetCurSel(WindowHandle list, int index) {
    calls.push_back("ListSetCurSel");
    SimControl* c = impl->FindControl(list);
    if (!c) {
        return kListError;
    }
    // An index outside the rows clears the selection. Passing -1 is the usual way to do that, and
    // it returns kListError as well, as LB_SETCURSEL does.
    if (index < 0 || index >= static_cast<int>(c->rows.size())) {
        c->curSel = -1;
        return kListError;
    }
    c->curSel = index;
    return index;
}

int SimDesktop::ListSetTopIndex(WindowHandle list, int index) {
    calls.push_back("ListSetTopIndex");
    SimControl* c = impl->FindControl(list);
    // The index is kept as asked: the simulated list box does not pull the last page up to
    // fill its height, so a test reads exactly what the program requested.
    if (!c || index < 0 || (index > 0 && index >= static_cast<int>(c->rows.size()))) {
        // A refused index leaves topIndex as it was. With three rows 0 to 2 are accepted and 3 is
        // not; 0 is accepted even for an empty list.
        return kListError;
    }
    c->topIndex = index;
    return 0;
}

int SimDesktop::ListGetItemHeight(WindowHandle list) {
    calls.push_back("ListGetItemHeight");
    return impl->FindControl(list) ? listItemHeight : kListError;
}

}  // namespace kestrio::sim
