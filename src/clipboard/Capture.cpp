// Reading the clipboard and deciding what becomes of what it holds.
#include <optional>
#include <string>
#include <utility>

#include "app/KestrioDlg.h"
#include "shell/Text.h"
#include "shell/Trace.h"

namespace kestrio {

namespace {

inline constexpr uint32_t kBalloonCaptureMs = 1500;
// Failed opens in a row that are retried on later ticks before the open error is shown.
inline constexpr uint32_t kOpenAttempts = 3;
// The file name buffer, in characters with the terminating zero.
inline constexpr uint32_t kFileNameBuffer = 512;
// The longest path the desktop can name (its extended-length limit), with the zero.
inline constexpr uint32_t kLongestFileName = 32768;

inline constexpr const char* kNoticeOpenError = "CRIPBOARD OPEN ERROR\n";
inline constexpr const char* kNoticeNullHandle = "CLIPBOARD is NULL\n";
inline constexpr const char* kNoticeLockFailed = "TEXT is NULL\n";
inline constexpr const char* kNoticeFiles = "CLIPBOARD is FILE\n";
inline constexpr const char* kNoticeNoText = "CLIPBOARD has not TEXT\n";
// A text above kLargestText is not taken: one program's copy must not cost the memory of
// any size it likes.
inline constexpr const char* kNoticeTooBig = "TEXT is TOO BIG\n";

// A file's full name. A name that fills the ordinary buffer may have been cut, so it is
// fetched again with room for the longest name the desktop allows: a cut path would show
// the user a file that is not the one copied.
std::u16string FetchFileName(Platform& platform, ClipboardHandle drop, uint32_t index) {
    std::u16string name = platform.DragQueryFile(drop, index, kFileNameBuffer);
    if (name.size() >= kFileNameBuffer - 1) {
        name = platform.DragQueryFile(drop, index, kLongestFileName);
    }
    return name;
}

}  // namespace

bool CKestrioDlg::GetTextFromClilpboard() {
    const int n = static_cast<int>(captureCallCount);
    captureCallCount = captureCallCount + 1;
    KTRACE("%d:GetTextFromClilpboard()\n", n);
    rereadPending = false;

    const bool opened = platform.OpenClipboard(m_hWnd);
    if (opened) {
        captureRetryCount = 0;
        clipboardRead = true;
    } else {
        captureRetryCount = captureRetryCount + 1;
        if (captureRetryCount < kOpenAttempts) {
            rereadPending = true;
            return false;
        }
        KTRACE("%d:Retry Out!!!!!!!!!!\n", n);
    }

    // The text as the desktop holds it, shared and not copied: the history and the window
    // keep this same buffer.
    SharedText working;
    std::u16string fileList;
    const char* notice = nullptr;
    if (!opened) {
        notice = kNoticeOpenError;
    } else if (platform.IsClipboardFormatAvailable(Cf::Text)) {
        const ClipboardHandle handle = platform.GetClipboardData(Cf::Text);
        if (handle == 0) {
            notice = kNoticeNullHandle;
        } else if (platform.GlobalSize(handle) > kLargestText) {
            notice = kNoticeTooBig;
        } else {
            // The text as the desktop defines it: whole, or up to its first zero where the
            // desktop's text ends there.
            if (std::optional<SharedText> text = platform.GlobalLock(handle)) {
                working = std::move(*text);
            } else {
                notice = kNoticeLockFailed;
            }
            platform.GlobalUnlock(handle);
        }
    } else if (platform.IsClipboardFormatAvailable(Cf::HDrop)) {
        const ClipboardHandle drop = platform.GetClipboardData(Cf::HDrop);
        const uint32_t files = drop != 0 ? platform.DragQueryFileCount(drop) : 0;
        for (uint32_t i = 0; i < files; ++i) {
            fileList += u"FILE: ";
            fileList += FetchFileName(platform, drop, i);
            fileList += u"\r\n";
        }
        working = std::move(fileList);
        notice = kNoticeFiles;
    } else {
        notice = kNoticeNoText;
        for (uint32_t format = platform.EnumClipboardFormats(0); format != 0;
             format = platform.EnumClipboardFormats(format)) {
            KTRACE("%d:format=%d\n", n, static_cast<int>(format));
        }
    }
    platform.CloseClipboard();

    const bool heldBack = chainState == ChainState::Joined && focusMode == FocusMode::Focus;
    bool filed = false;
    if (notice != nullptr) {
        KTRACE("%d:", n);
        KTRACE("%s", notice);
        if (!heldBack) {
            ShowNonText(working);
            ShowBalloon(kBalloonCaptureMs, FromUtf8(notice));
        }
        return false;
    }
    if (working.empty()) {
        return false;
    }
    if (SameAsDisplay(working) || SameAsShownUpToZero(working)) {
        KTRACE("%d:same as display\n", n);
        return false;
    }
    if (SameAsNewest(working)) {
        KTRACE("%d:same as newest\n", n);
    } else {
        FileCapture(std::move(working));
        KTRACE("%d:save history:%d\n", n, histNewest);
        displaySource = DisplaySource::HeldCapture;
        filed = true;
    }
    // The newest entry holds the text now (filed, or the same as it): the window is given
    // that buffer, and a text read again the same is let go.
    working.clear();

    if (!heldBack) {
        SetEditText(texts[0][static_cast<size_t>(histNewest)]);
        displaySource = DisplaySource::Clipboard;
        curGroup = 0;
        curIndex[0] = histNewest;
        SetViewState();
        ShowBalloon(kBalloonCaptureMs, std::nullopt);
    }
    return filed;
}

bool CKestrioDlg::SameAsShownUpToZero(const SharedText& text) {
    // Where the clipboard's text ends at a zero, an entry holding one was written up to there
    // (SetTextToClipboard): reading that back is reading the entry shown, not a new text.
    const SharedText* current = CurrentEntry();
    return platform.ClipboardTextEndsAtZero() && current != nullptr &&
           current->UpToZero().ByteSize() < current->ByteSize() && current->UpToZero() == text;
}

bool CKestrioDlg::RecheckClipboard() {
    if (GetTextFromClilpboard()) {
        LeaveClipboardChain(true);
        return false;
    }
    return true;
}

void CKestrioDlg::ShowNonText(const SharedText& text) {
    SetEditText(text);
    displaySource = DisplaySource::Clipboard;
    curGroup = -1;
    SetViewState();
}

}  // namespace kestrio
