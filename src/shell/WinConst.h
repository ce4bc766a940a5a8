// Numbers of the desktop protocol the program speaks: window messages, virtual keys,
// window styles, clipboard formats and the like. They keep the values of the desktop the
// program was first written for, because they travel in the data file (hot-key codes),
// in traces and in messages; backends translate them to and from their own.
//
// The names are scoped and spelled in CamelCase so that a backend may include these
// headers next to a system header that defines the same names as macros.
#pragma once

#include <cstdint>

namespace kestrio {

namespace Msg {
inline constexpr uint32_t Destroy = 0x0002;
inline constexpr uint32_t Size = 0x0005;
inline constexpr uint32_t Activate = 0x0006;
inline constexpr uint32_t Paint = 0x000F;
inline constexpr uint32_t Close = 0x0010;
inline constexpr uint32_t EndSession = 0x0016;  // wParam true: the session ends
inline constexpr uint32_t QueryDragIcon = 0x0037;
inline constexpr uint32_t IconEraseBkgnd = 0x0027;
inline constexpr uint32_t KeyDown = 0x0100;
inline constexpr uint32_t KeyUp = 0x0101;
inline constexpr uint32_t Command = 0x0111;
inline constexpr uint32_t Timer = 0x0113;
inline constexpr uint32_t MenuSelect = 0x011F;
inline constexpr uint32_t MouseMove = 0x0200;
inline constexpr uint32_t LButtonDown = 0x0201;
inline constexpr uint32_t LButtonUp = 0x0202;
inline constexpr uint32_t LButtonDblClk = 0x0203;
inline constexpr uint32_t RButtonDown = 0x0204;
inline constexpr uint32_t RButtonUp = 0x0205;
inline constexpr uint32_t DrawClipboard = 0x0308;
inline constexpr uint32_t ChangeCbChain = 0x030D;
inline constexpr uint32_t HotKey = 0x0312;
inline constexpr uint32_t App = 0x8000;
// The tray icon's callback message (WM_APP + 3).
inline constexpr uint32_t TrayCallback = App + 3;
// Questions a desktop asks the main window about what it offers, answered without changing
// anything. The hot-key code of the action numbered wParam (0 to 5, in the settings'
// order), 0 when the action has none. A desktop's own shortcut service names and fires the
// hot keys by action.
inline constexpr uint32_t GetHotKeyOfAction = App + 4;
// The popup menu as it would open now, copied into the Menu that lParam points to; answers
// 1 when copied. A tray that shows a menu of its own offers these entries.
inline constexpr uint32_t GetPopupMenu = App + 5;
// The activation chord's modifiers (MOD_*). A hot key fired by a command, after the keys
// are up, counts as a press and release of these.
inline constexpr uint32_t GetChordModifiers = App + 6;
}  // namespace Msg

// Notification codes carried in the high word of a command's wParam.
namespace Notify {
inline constexpr uint32_t ButtonClicked = 0;     // BN_CLICKED
inline constexpr uint32_t EditChange = 0x0300;   // EN_CHANGE
inline constexpr uint32_t EditMaxText = 0x0501;  // EN_MAXTEXT
}  // namespace Notify

// WM_ACTIVATE states.
namespace Wa {
inline constexpr uint32_t Inactive = 0;
inline constexpr uint32_t Active = 1;
inline constexpr uint32_t ClickActive = 2;
}  // namespace Wa

namespace Vk {
inline constexpr uint32_t Shift = 0x10;
inline constexpr uint32_t Control = 0x11;
inline constexpr uint32_t Menu = 0x12;  // Alt
inline constexpr uint32_t Escape = 0x1B;
inline constexpr uint32_t Prior = 0x21;  // Page Up
inline constexpr uint32_t Next = 0x22;   // Page Down
inline constexpr uint32_t Left = 0x25;
inline constexpr uint32_t Up = 0x26;
inline constexpr uint32_t Right = 0x27;
inline constexpr uint32_t Down = 0x28;
inline constexpr uint32_t LWin = 0x5B;
inline constexpr uint32_t RWin = 0x5C;
inline constexpr uint32_t LShift = 0xA0;
inline constexpr uint32_t RShift = 0xA1;
inline constexpr uint32_t LControl = 0xA2;
inline constexpr uint32_t RControl = 0xA3;
inline constexpr uint32_t LMenu = 0xA4;
inline constexpr uint32_t RMenu = 0xA5;
}  // namespace Vk

// Flags of a hot-key control's word (high byte).
namespace HotKeyF {
inline constexpr uint32_t Shift = 0x01;
inline constexpr uint32_t Control = 0x02;
inline constexpr uint32_t Alt = 0x04;
inline constexpr uint32_t Ext = 0x08;
}  // namespace HotKeyF

// Modifiers of a hot-key registration.
namespace Mod {
inline constexpr uint32_t Alt = 0x1;
inline constexpr uint32_t Control = 0x2;
inline constexpr uint32_t Shift = 0x4;
inline constexpr uint32_t Win = 0x8;
}  // namespace Mod

namespace ExStyle {
inline constexpr uint32_t Topmost = 0x00000008;
inline constexpr uint32_t Transparent = 0x00000020;
inline constexpr uint32_t ToolWindow = 0x00000080;
inline constexpr uint32_t AppWindow = 0x00040000;
inline constexpr uint32_t Layered = 0x00080000;
}  // namespace ExStyle

namespace Style {
inline constexpr uint32_t Popup = 0x80000000;
inline constexpr uint32_t Child = 0x40000000;
inline constexpr uint32_t Visible = 0x10000000;
inline constexpr uint32_t Caption = 0x00C00000;
inline constexpr uint32_t Border = 0x00800000;
inline constexpr uint32_t VScroll = 0x00200000;
inline constexpr uint32_t HScroll = 0x00100000;
inline constexpr uint32_t SysMenu = 0x00080000;
inline constexpr uint32_t ThickFrame = 0x00040000;
inline constexpr uint32_t Group = 0x00020000;
inline constexpr uint32_t TabStop = 0x00010000;
// Dialog template styles.
inline constexpr uint32_t DsSetFont = 0x40;
inline constexpr uint32_t DsModalFrame = 0x80;
inline constexpr uint32_t DsFixedSys = 0x0008;
// Control styles.
inline constexpr uint32_t EsMultiline = 0x0004;
inline constexpr uint32_t EsAutoVScroll = 0x0040;
inline constexpr uint32_t EsAutoHScroll = 0x0080;
inline constexpr uint32_t EsWantReturn = 0x1000;
inline constexpr uint32_t BsDefPushButton = 0x0001;
inline constexpr uint32_t BsAutoCheckBox = 0x0003;
inline constexpr uint32_t BsGroupBox = 0x0007;
inline constexpr uint32_t SsLeft = 0x0000;
inline constexpr uint32_t TbsBoth = 0x0008;
inline constexpr uint32_t TbsNoTicks = 0x0010;
inline constexpr uint32_t LbsNotify = 0x0001;
inline constexpr uint32_t LbsNoIntegralHeight = 0x0100;
}  // namespace Style

namespace Lwa {
inline constexpr uint32_t Alpha = 0x2;
}

// SetWindowPos.
namespace Swp {
inline constexpr uint32_t NoSize = 0x0001;
inline constexpr uint32_t NoMove = 0x0002;
inline constexpr uint32_t NoActivate = 0x0010;
}  // namespace Swp

// ShowWindow.
namespace Sw {
inline constexpr int Hide = 0;
inline constexpr int ShowNormal = 1;
inline constexpr int ShowMinimized = 2;
inline constexpr int ShowNoActivate = 4;
}  // namespace Sw

// GetSystemMetrics.
namespace Sm {
inline constexpr int CxScreen = 0;
inline constexpr int CyScreen = 1;
inline constexpr int CxIcon = 11;
inline constexpr int CyIcon = 12;
inline constexpr int XVirtualScreen = 76;
inline constexpr int YVirtualScreen = 77;
inline constexpr int CxVirtualScreen = 78;
inline constexpr int CyVirtualScreen = 79;
}  // namespace Sm

namespace Cf {
inline constexpr uint32_t Text = 1;
inline constexpr uint32_t UnicodeText = 13;
inline constexpr uint32_t HDrop = 15;
}  // namespace Cf

// Message box and dialog results.
namespace Id {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Help = 57670;
}  // namespace Id

namespace Mb {
inline constexpr uint32_t Ok = 0;
}

// Shell_NotifyIcon.
namespace Nim {
inline constexpr uint32_t Add = 0;
inline constexpr uint32_t Modify = 1;
inline constexpr uint32_t Delete = 2;
}  // namespace Nim

namespace Nif {
inline constexpr uint32_t Message = 0x01;
inline constexpr uint32_t Icon = 0x02;
inline constexpr uint32_t Tip = 0x04;
inline constexpr uint32_t Info = 0x10;
}  // namespace Nif

namespace Niif {
inline constexpr uint32_t NoSound = 0x10;
}

// TrackPopupMenu.
namespace Tpm {
inline constexpr uint32_t LeftAlign = 0x0000;
inline constexpr uint32_t RightButton = 0x0002;
}  // namespace Tpm

// Button check states.
namespace Bst {
inline constexpr int Unchecked = 0;
inline constexpr int Checked = 1;
}  // namespace Bst

// Control-colour message kinds, as OnCtlColor receives them.
enum class CtlColor {
    MsgBox = 0,
    Edit = 1,
    ListBox = 2,
    Btn = 3,
    Dlg = 4,
    ScrollBar = 5,
    Static = 6
};

// Cursors the program asks for.
enum class Cursor { Arrow, SizeAll };

// The word packing of message parameters.
inline constexpr uint32_t MakeLong(uint32_t low, uint32_t high) {
    return (low & 0xFFFF) | ((high & 0xFFFF) << 16);
}
inline constexpr uint32_t LoWord(uint64_t v) {
    return static_cast<uint32_t>(v & 0xFFFF);
}
inline constexpr uint32_t HiWord(uint64_t v) {
    return static_cast<uint32_t>((v >> 16) & 0xFFFF);
}

}  // namespace kestrio
