// Dialog 133, the settings dialog. Controls in template order, which is the tab order.
#include "res/Resources.h"
#include "shell/WinConst.h"

namespace kestrio {

namespace {

// TabStop is left out here and added per kind below, so the Tab key passes over labels and group
// boxes.
constexpr uint32_t kChild = Style::Child | Style::Visible;
// In a Win32 dialog, Group starts a new run of controls for the arrow keys. The four chord check
// boxes follow one label and so form one run, which ends at the next label.
constexpr uint32_t kLabel = kChild | Style::SsLeft | Style::Group;
// A template has no field for a slider's range or position, so both must be set once the dialog
// exists.
constexpr uint32_t kSlider = kChild | Style::TbsBoth | Style::TbsNoTicks | Style::TabStop;
constexpr uint32_t kCheck = kChild | Style::BsAutoCheckBox | Style::TabStop;
constexpr uint32_t kHotKey = kChild | Style::Border | Style::TabStop;
// Nothing here limits input to digits, so the text read back may be empty or hold other
// characters.
constexpr uint32_t kNumberEdit = kChild | Style::EsAutoHScroll | Style::Border | Style::TabStop;
constexpr uint32_t kGroupBox = kChild | Style::BsGroupBox;

using K = ControlKind;

// Because row order is tab order, moving a row changes keyboard navigation even if its coordinates
// stay the same: OK and Cancel sit at the bottom, at y 264, yet come first. The offsets from
// HotKeyFirst follow the labels prior idx, next idx, prior grp, next grp, menu and toggle focus,
// so the menu key is offset 4. Offset 5 gives 1015, the same number as Res::ListBox, which is
// possible because the two controls belong to different dialogs.
constexpr ControlTemplate kSettingsControls[] = {
    {Id::Ok, K::PushButton, u"OK", 129, 264, 50, 14,
     kChild | Style::BsDefPushButton | Style::TabStop, 0},
    {Id::Cancel, K::PushButton, u"キャンセル", 188, 264, 50, 14, kChild | Style::TabStop, 0},
    {-1, K::Static, u"default alpha:", 7, 22, 51, 10, kLabel, 0},
    {Res::AlphaDefault, K::Trackbar, u"", 67, 21, 171, 13, kSlider, 0},
    {-1, K::Static, u"on mouse alpha:", 7, 36, 59, 10, kLabel, 0},
    {Res::AlphaMouse, K::Trackbar, u"", 67, 35, 171, 13, kSlider, 0},
    {-1, K::Static, u"active key:", 7, 49, 43, 10, kLabel, 0},
    {Res::ChordCtrl, K::CheckBox, u"ctrl", 55, 50, 27, 10, kCheck, 0},
    {Res::ChordShift, K::CheckBox, u"shift", 87, 50, 27, 10, kCheck, 0},
    {Res::ChordAlt, K::CheckBox, u"alt", 119, 50, 27, 10, kCheck, 0},
    {Res::ChordWin, K::CheckBox, u"win", 151, 50, 27, 10, kCheck, 0},
    {-1, K::Static, u"active alpha:", 7, 8, 51, 10, kLabel, 0},
    {Res::AlphaActive, K::Trackbar, u"", 67, 7, 171, 13, kSlider, 0},
    {-1, K::Static, u"icon notif.:", 7, 63, 43, 10, kLabel, 0},
    {Res::IconNotif, K::CheckBox, u"enable", 55, 62, 34, 11, kCheck, 0},
    {-1, K::GroupBox, u"Hot Key", 7, 75, 231, 113, kGroupBox, 0},
    {-1, K::Static, u"prior idx:", 12, 84, 43, 14, kLabel, 0},
    {-1, K::Static, u"next idx:", 12, 101, 43, 14, kLabel, 0},
    {-1, K::Static, u"prior grp:", 12, 118, 43, 14, kLabel, 0},
    {-1, K::Static, u"next grp:", 12, 135, 43, 14, kLabel, 0},
    {Res::HotKeyFirst + 0, K::HotKey, u"", 52, 84, 186, 14, kHotKey, 0},
    {Res::HotKeyFirst + 1, K::HotKey, u"", 52, 101, 186, 14, kHotKey, 0},
    {Res::HotKeyFirst + 2, K::HotKey, u"", 52, 118, 186, 14, kHotKey, 0},
    {Res::HotKeyFirst + 3, K::HotKey, u"", 52, 135, 186, 14, kHotKey, 0},
    {-1, K::GroupBox, u"ListBox", 7, 223, 231, 40, kGroupBox, 0},
    {-1, K::Static, u"height:", 22, 234, 24, 8, kLabel, 0},
    {Res::ListHeight, K::Edit, u"", 57, 232, 46, 12, kNumberEdit, 0},
    {-1, K::Static, u"alpha:", 22, 247, 26, 10, kLabel, 0},
    {Res::ListAlpha, K::Trackbar, u"", 53, 246, 185, 13, kSlider, 0},
    {-1, K::Static, u"menu:", 12, 152, 43, 14, kLabel, 0},
    {Res::HotKeyFirst + 4, K::HotKey, u"", 52, 152, 186, 14, kHotKey, 0},
    {-1, K::Static, u"toggle focus:", 12, 169, 43, 14, kLabel, 0},
    {Res::HotKeyFirst + 5, K::HotKey, u"", 52, 169, 186, 14, kHotKey, 0},
    {-1, K::GroupBox, u"text num", 7, 191, 231, 30, kGroupBox, 0},
    {-1, K::Static, u"white", 10, 205, 23, 8, kLabel, 0},
    {Res::TextNumFirst + 0, K::Edit, u"", 29, 205, 27, 12, kNumberEdit, 0},
    {-1, K::Static, u"red", 72, 205, 16, 8, kLabel, 0},
    {Res::TextNumFirst + 1, K::Edit, u"", 84, 205, 27, 12, kNumberEdit, 0},
    {-1, K::Static, u"green", 127, 205, 24, 8, kLabel, 0},
    {Res::TextNumFirst + 2, K::Edit, u"", 147, 205, 27, 12, kNumberEdit, 0},
    {-1, K::Static, u"blue", 190, 205, 18, 8, kLabel, 0},
    {Res::TextNumFirst + 3, K::Edit, u"", 204, 205, 27, 12, kNumberEdit, 0},
};

}  // namespace

// The size leaves a 7-unit margin at the right and the bottom: Cancel ends at 188 + 50 = 238 of
// 245 and at 264 + 14 = 278 of 285. A control placed further out needs a larger dialog. Dialog
// units are derived from the font, so changing its name or size rescales the whole layout.
const DialogTemplate kSettingsDialogTemplate = {
    Res::SettingsDialog,
    0,
    0,
    245,
    285,
    Style::Popup | Style::Caption | Style::SysMenu | Style::DsModalFrame | Style::DsSetFont |
        Style::DsFixedSys,
    0,
    u"Kestrio Settings",
    u"MS Shell Dlg",
    8,
    kSettingsControls,
};

}  // namespace kestrio
