// The program's resources as data: dialog templates, the popup menu, resource and control
// numbers. Backends realise the templates; nothing else repeats these numbers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio {

namespace Res {
inline constexpr int Icon = 128;
inline constexpr int MainDialog = 102;
inline constexpr int PopupMenu = 132;
inline constexpr int SettingsDialog = 133;
inline constexpr int ListDialog = 134;

// Main window.
inline constexpr int Edit = 1000;
// Settings dialog.
inline constexpr int AlphaDefault = 1001;
inline constexpr int AlphaMouse = 1002;
inline constexpr int ChordCtrl = 1003;
inline constexpr int ChordShift = 1004;
inline constexpr int ChordAlt = 1005;
inline constexpr int ChordWin = 1006;
inline constexpr int AlphaActive = 1007;
inline constexpr int IconNotif = 1008;
inline constexpr int ListAlpha = 1009;
inline constexpr int HotKeyFirst = 1010;  // 1010 to 1015, in action order
inline constexpr int ListHeight = 1016;
inline constexpr int TextNumFirst = 1017;  // 1017 to 1020, history, red, green, blue
// List window.
inline constexpr int ListBox = 1015;

// Commands.
inline constexpr uint32_t CmdExit = 32771;
inline constexpr uint32_t CmdSettings = 32775;
inline constexpr uint32_t CmdEntryFirst = 0xD000;
inline constexpr uint32_t CmdEntryLast = 0xD400;
}  // namespace Res

inline constexpr std::u16string_view kAppName = u"Kestrio";
inline constexpr std::u16string_view kTipText = u"Kestrio-1.1.21";
inline constexpr const char* kDataFileName = "Kestrio.dat";

enum class ControlKind { Edit, ListBox, PushButton, CheckBox, Static, GroupBox, Trackbar, HotKey };

struct ControlTemplate {
    int id;  // -1 for none
    ControlKind kind;
    std::u16string_view text;
    int x, y, cx, cy;  // dialog units
    uint32_t style;
    uint32_t exStyle;
};

struct DialogTemplate {
    int id;
    int x, y, cx, cy;  // dialog units
    uint32_t style;
    uint32_t exStyle;
    std::u16string_view caption;
    std::u16string_view fontName;
    int pointSize;
    std::span<const ControlTemplate> controls;
};

extern const DialogTemplate kMainDialogTemplate;      // 102
extern const DialogTemplate kSettingsDialogTemplate;  // 133
extern const DialogTemplate kListDialogTemplate;      // 134

// A popup menu, as the program builds and the desktop tracks it.
struct MenuItem;
struct Menu {
    std::vector<MenuItem> items;
};
struct MenuItem {
    enum class Kind { String, Separator, Popup };
    Kind kind = Kind::String;
    std::u16string text;
    uint32_t command = 0;
    Menu submenu;  // for Kind::Popup
};

// Menu resource 132: one top-level popup titled "menu".
Menu LoadMenu(int id);
// The popup at a position, or nullptr.
Menu* GetSubMenu(Menu& menu, int position);
void InsertMenu(Menu& menu, int position, uint32_t command, std::u16string text);
void AppendMenu(Menu& menu, uint32_t command, std::u16string text);

}  // namespace kestrio
