// Browsing the groups and editing their entries in the window.
#include <utility>

#include "app/KestrioDlg.h"
#include "settings/DataFileCodec.h"
#include "shell/Trace.h"
#include "store/HistoryRing.h"

namespace kestrio {

namespace {

inline constexpr uint32_t kBalloonStepMs = 10000;
inline constexpr uint32_t kBalloonMenuMs = 5000;
inline constexpr uint32_t kGroupBlock = 0x100;
inline constexpr uint32_t kBalloonRefusedMs = 5000;

static_assert(kEntryTextMaxBytes == 8191, "the message names the limit");
constexpr std::u16string_view kTemplateTooLong =
    u"Not changed: a template holds at most 8191 bytes in Kestrio.dat (a line break, a "
    u"backslash or a NUL takes two).";

// The number of entries a step may move over in a group: the slots in use for the
// history, the capacity for a template group.
int32_t StepRange(const CKestrioDlg& dlg, int32_t group) {
    return group == 0 ? dlg.histCount : dlg.textNum[static_cast<size_t>(group)];
}

// A step in the history goes one slot older (`older` true) or newer; in the template
// groups the same key moves the other way, so that in the list window (history oldest
// first, templates from the highest index down) both keys move one line up or down.
void MoveCursor(CKestrioDlg& dlg, bool older) {
    const int32_t group = dlg.curGroup;
    const bool increase = (group == 0) ? !older : older;
    int32_t& cursor = dlg.curIndex[static_cast<size_t>(group)];
    // Wrapping by modulo rather than by one add or subtract also mends a cursor that was
    // somehow left out of range.
    cursor = ring::WrapIndex(cursor + (increase ? 1 : -1), StepRange(dlg, group));
}

// Shows the current entry after a step and, outside the focus mode, puts it on the
// clipboard at once; in the focus mode it goes there when the focus leaves.
void ShowStepEntry(CKestrioDlg& dlg) {
    const SharedText* current = dlg.CurrentEntry();
    const SharedText shown = current != nullptr ? *current : SharedText();
    dlg.SetEditText(shown);
    dlg.displaySource = DisplaySource::Chosen;
    if (dlg.focusMode != FocusMode::Focus) {
        dlg.SetTextToClipboard(shown);
    }
}

void AnnounceStep(CKestrioDlg& dlg) {
    dlg.ShowBalloon(kBalloonStepMs, std::nullopt);
    dlg.UpdateListWindow();
}

}  // namespace

void CKestrioDlg::HistoryBackward() {
    if (curGroup == -1) {
        curGroup = 0;
    } else {
        CommitEditText();
        MoveCursor(*this, true);
    }
    ShowStepEntry(*this);
    KTRACE("HistoryBackward():%d,%d\n", curGroup, curIndex[static_cast<size_t>(curGroup)]);
    AnnounceStep(*this);
}

void CKestrioDlg::HistoryForward() {
    if (curGroup == -1) {
        curGroup = 0;
    } else {
        CommitEditText();
        MoveCursor(*this, false);
    }
    ShowStepEntry(*this);
    KTRACE("HistoryForward():%d,%d\n", curGroup, curIndex[static_cast<size_t>(curGroup)]);
    AnnounceStep(*this);
}

void CKestrioDlg::TemplateBackward() {
    listDirty = true;
    CommitEditText();
    if (curGroup == -1) {
        curGroup = 0;
    } else if (curGroup == 0) {
        curGroup = 3;
    } else {
        curGroup = curGroup - 1;
    }
    ShowStepEntry(*this);
    KTRACE("TemplateBackward():%d,%d\n", curGroup, curIndex[static_cast<size_t>(curGroup)]);
    AnnounceStep(*this);
    SetViewState();
}

void CKestrioDlg::TemplateForward() {
    listDirty = true;
    CommitEditText();
    curGroup = curGroup + 1;
    if (curGroup >= kGroupCount) {
        curGroup = 0;
    }
    ShowStepEntry(*this);
    AnnounceStep(*this);
    SetViewState();
}

void CKestrioDlg::OnExecMenu(uint32_t command) {
    KTRACE("OnExecMenu(%d)\n", static_cast<int>(command - Res::CmdEntryFirst));
    for (int32_t g = 0; g < kGroupCount; ++g) {
        const uint32_t first = Res::CmdEntryFirst + kGroupBlock * static_cast<uint32_t>(g);
        // A history slot beyond those in use holds no entry; taking it would leave the
        // cursor outside the ring, so only slots in use match.
        const auto size = static_cast<uint32_t>(StepRange(*this, g));
        if (first <= command && command < first + size) {
            curGroup = g;
            curIndex[static_cast<size_t>(g)] = static_cast<int32_t>(command - first);
            break;
        }
    }
    const SharedText* current = CurrentEntry();
    if (current == nullptr) {
        // A stray number while a notice is shown: there is no entry to show, so the notice
        // stays as it is and nothing else changes.
        return;
    }
    SetEditText(*current);
    displaySource = DisplaySource::Chosen;
    SetViewState();
    ShowBalloon(kBalloonMenuMs, std::nullopt);
    current = CurrentEntry();
    if (otherFocus != kNoWindow && !activeShown && current != nullptr && !current->empty()) {
        platform.SetForegroundWindow(otherFocus);
    }
}

void CKestrioDlg::CommitEditText() {
    if (curGroup == -1) {
        return;
    }
    SharedText* current = CurrentEntry();
    if (current == nullptr) {
        return;
    }
    // Unedited, the window gives back the buffer it was given, and this costs nothing.
    SharedText typed = GetEditText();
    if (typed != *current) {
        *current = std::move(typed);
        listDirty = true;
    }
}

bool CKestrioDlg::EditKeepsEntryLine(const std::function<std::u16string()>& changed) {
    if (curGroup < 1) {
        return true;
    }
    const CodePageEncoder encode = [this](const std::u16string& text) {
        return platform.WideCharToMultiByte(text);
    };
    const std::u16string text = changed();
    if (FitsEntryLine(text, encode)) {
        return true;
    }
    // A template that came over-long from an older file may still be made shorter.
    return EntryTextSize(text, encode) < EntryTextSize(GetEditText().ToU16(), encode);
}

void CKestrioDlg::OnEnMaxText() {
    KTRACE("OnEnMaxText\n");
    if (settings.iconNotif != 0 && chainState == ChainState::Joined) {
        ShowBalloon(kBalloonRefusedMs, std::u16string(kTemplateTooLong));
    } else {
        // Without balloons the user would not learn why the keys did nothing.
        ShowMessage(std::u16string(kTemplateTooLong));
    }
}

void CKestrioDlg::OnEnChangeEdit() {
    KTRACE("OnEnChangeEdit\n");
    displaySource = DisplaySource::Chosen;
}

}  // namespace kestrio
