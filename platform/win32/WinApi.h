// windows.h for the backend. Twelve operations of the program's desktop interface share
// their names with windows.h macros that pick the A or W function (SendMessage,
// MessageBox, ...); in any file that sees both, a macro would rename the interface's
// member. This header includes the system headers and takes those macros back; the
// backend calls the W functions by their full names.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601  // Windows 7: ChangeWindowMessageFilterEx
#endif

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#undef SendMessage
#undef PostMessage
#undef DefWindowProc
#undef GetWindowText
#undef SetWindowText
#undef MessageBox
#undef Shell_NotifyIcon
#undef DragQueryFile
#undef ReplaceFile
#undef LoadMenu
#undef InsertMenu
#undef AppendMenu
