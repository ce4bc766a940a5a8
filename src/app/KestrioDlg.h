// The controller: the main window together with every piece of state the program keeps
// while it runs. Its operations are defined in the folder of the subsystem they belong to
// (store/, clipboard/, settings/, ui/, tray/); this header is the one place that lists
// them all.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "res/Resources.h"
#include "settings/Settings.h"
#include "shell/Platform.h"
#include "shell/Wnd.h"

namespace kestrio {

class CKestrioList;

// The main window's edit control. Its one addition: a right-button press goes to the
// parent window instead of the control (the popup menu opens there).
class CMyEdit : public CWnd {
public:
    using CWnd::CWnd;
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // The dialog that holds the control; set when the control is bound to it.
    WindowHandle parentWnd = kNoWindow;
};

inline constexpr uintptr_t kTimerId = 0;
inline constexpr uint32_t kTickMs = 100;
inline constexpr int kMaxTextNum = 256;

// Group colours as 0x00BBGGRR: history, red, green, blue, no group.
inline constexpr std::array<uint32_t, 5> kGroupColors = {0xFFFFFF, 0x9696FF, 0x96FF96, 0xFF9696,
                                                         0x969696};

// Membership of the clipboard viewer chain.
enum class ChainState : int32_t {
    NotStarted = 0,
    JoinDue = 1,  // the next tick reads the clipboard, then joins
    Joined = 2,
};

// How the main window takes part: not at all, the activation chord held, or active with
// the keyboard focus in its edit control.
enum class FocusMode : int32_t { None = 0, Active = 1, Focus = 2 };

// Where the edit control's text came from, which decides what the focus loss does with it.
enum class DisplaySource : int32_t {
    Clipboard = 0,    // clipboard text or a notice
    Chosen = 1,       // an entry chosen or text typed; put on the clipboard when the focus goes
    HeldCapture = 2,  // a capture filed while the window had the focus; read again then
};

class CKestrioDlg : public CDialog {
public:
    explicit CKestrioDlg(Platform& platform);
    ~CKestrioDlg() override;

    // ---- Fields, in declaration order ----------------------------------------------------
    int icon = Res::Icon;
    ChainState chainState = ChainState::NotStarted;
    FocusMode focusMode = FocusMode::Focus;
    bool activeShown = false;
    DisplaySource displaySource = DisplaySource::Clipboard;
    CMyEdit edit;
    bool dragging = false;
    Point dragStartCursor;
    WindowPlacement dragStartPlacement;
    WindowPlacement windowPlacement;
    Rect& windowRect = windowPlacement.normalPosition;
    int32_t clampCountdown = 0;
    // The user's settings; the text store's capacities are `textNum` below.
    Settings settings;
    NotifyIconData trayData;
    uint32_t balloonCountdown = 0;
    int32_t mouseDistance = 0;
    int32_t mouseDistanceMax = 100;
    WindowHandle nextClip = kNoWindow;
    bool rereadPending = false;
    bool restoreForeground = false;
    std::array<int32_t, kGroupCount> textNum = kDefaultTextNum;
    std::array<Brush, 5> groupBrushes;
    int32_t curGroup = 0;  // -1 none, 0 history, 1 red, 2 green, 3 blue
    int32_t histNewest = 0;
    int32_t histCount = 0;
    int32_t histSerial = 0;
    std::array<int32_t, kGroupCount> curIndex = {0, 0, 0, 0};
    std::array<std::vector<SharedText>, kGroupCount> texts;
    std::vector<TimeT> histTimes;
    std::unique_ptr<CKestrioList> listWnd;
    bool listDirty = true;
    WindowHandle otherFocus = kNoWindow;

    // Process-wide counters of the clipboard reader (there is one controller per process).
    uint32_t captureCallCount = 0;
    uint32_t captureRetryCount = 0;
    // The clipboard has been read since start-up. Until then it holds what the user copied
    // before Kestrio started, which nothing of Kestrio's may replace before it is filed.
    bool clipboardRead = false;
    // What SetViewState last applied (one main window, so one set).
    FocusMode lastMode = FocusMode::None;
    uint8_t lastAlpha = 0;
    int32_t lastGroup = 0;
    // Ticks nested in modal loops that a tick opened; only the outermost may hold the timer.
    int32_t tickDepth = 0;
    // What start-up found at the data file's name. A file that is there but could not be
    // read is never replaced: its templates are not in memory, and a save would lose them.
    // Nothing is saved before start-up has looked, for the same reason.
    enum class DataFileState { NotRead, Read, Unreadable };
    DataFileState dataFileState = DataFileState::NotRead;

    // ---- Framework overrides (app/) -----------------------------------------------------
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    bool OnInitDialog() override;
    void OnDestroy();
    // The desktop session ends, or the desktop itself is gone: what the shut-down would
    // keep is saved now, as the process may end without a shut-down.
    void OnEndSession(bool ending);
    void DoDataExchange();
    // The edit control's text, and setting it (which sends no change notification).
    SharedText GetEditText();
    void SetEditText(const SharedText& text);

    // ---- Text store (store/) -------------------------------------------------------------
    // Files a non-empty capture as the newest history entry.
    void FileCapture(SharedText text);
    bool SameAsDisplay(const SharedText& text) const;
    bool SameAsNewest(const SharedText& text) const;
    // Clamps the four requested capacities in place and applies those that changed.
    void ResizeTextStores(std::array<int32_t, kGroupCount>& requested);
    // The current entry; nullptr when no group is current.
    SharedText* CurrentEntry();

    // ---- Browsing and editing (store/) ---------------------------------------------------
    void HistoryBackward();
    void HistoryForward();
    void TemplateBackward();
    void TemplateForward();
    void OnExecMenu(uint32_t command);
    void CommitEditText();
    void OnEnChangeEdit();
    // The edit control's rule while the user edits: a template keeps to what its line in
    // the data file holds; the history has no such bound.
    bool EditKeepsEntryLine(const std::function<std::u16string()>& changed);
    // The edit control refused a change (EN_MAXTEXT): the user is told why.
    void OnEnMaxText();

    // ---- Clipboard (clipboard/) ----------------------------------------------------------
    bool GetTextFromClilpboard();
    bool RecheckClipboard();
    void ShowNonText(const SharedText& text);
    // The current entry holds a zero and the text is that entry up to it.
    bool SameAsShownUpToZero(const SharedText& text);
    bool SetTextToClipboard(const SharedText& text);
    // Makes the window the head of the viewer chain when a join is due; the tick reads the
    // clipboard just before it.
    void JoinClipboardChain();
    // Leaves the viewer chain; `rejoin` makes a join due (RecheckClipboard).
    void LeaveClipboardChain(bool rejoin);
    void OnDrawClipboard();
    void OnChangeCbChain(WindowHandle leavingWnd, WindowHandle followingWnd);

    // ---- Settings, data file, hot keys (settings/) -----------------------------------------
    bool LoadDataFile();
    bool SaveDataFile();
    uint32_t HotKeyModifiers(uint32_t flags) const;
    void RegisterHotKeys();
    void UnregisterHotKeys();
    void OnHotKey(uint32_t id, uint32_t modifiers, uint32_t virtualKey);
    void OnSettings();

    // ---- Presentation (ui/) -------------------------------------------------------------
    void OnTimer(uintptr_t timerId);
    void SetViewState();
    void OnActivate(uint32_t state, WindowHandle other, bool minimized);
    void OnGotFocus();
    void OnLostFocus();
    void OnPaint();
    int OnQueryDragIcon();
    void OnSize(uint32_t type, int cx, int cy);
    void OnLButtonDown();
    void OnMouseMove();
    void OnLButtonUp();
    std::optional<uint32_t> OnCtlColor(WindowHandle control, CtlColor type) override;
    bool PreTranslateMessage(uint32_t message, WindowHandle target, uintptr_t wParam,
                             intptr_t lParam) override;
    void UpdateListWindow();
    void HideListWindow();

    // ---- Tray icon, balloons and popup menu (tray/) ----------------------------------------
    // durationMs; a balloon text, or nothing to compose it from the current entry.
    void ShowBalloon(uint32_t durationMs, const std::optional<std::u16string>& balloonText);
    void HideBalloon();
    void OnTrayNotify(uintptr_t wParam, intptr_t lParam, intptr_t& result, bool& handled);
    // The popup menu as it would open now; nothing when the menu resource has none.
    std::optional<Menu> BuildPopupMenu();
    void ShowPopupMenu(Point screenPoint);
    void OnRButtonDown();
    void OnExit();
    void OnMenuSelect(uint32_t itemId, uint32_t flags, uintptr_t sysMenu);

    // A message box with the application's name as caption, owned by the main window.
    void ShowMessage(const std::u16string& text);
};

class CKestrioApp {
public:
    explicit CKestrioApp(Platform& platform) : platform(platform) {}
    // Builds the controller and runs it modally; false, so the program then ends.
    bool InitInstance();

    Platform& platform;
};

}  // namespace kestrio
