// The program's window and dialog templates (src/res) as the system's in-memory dialog
// templates, so that the dialog manager lays them out in its own dialog units.
#pragma once

#include <cstdint>
#include <vector>

#include "res/Resources.h"

namespace kestrio::win32 {

// A DLGTEMPLATE with its items, DWORD-aligned. A dialog with a caption opens centred on its
// owner's screen (DS_CENTER), as the other desktop's backend places it.
std::vector<uint32_t> BuildDialogTemplate(const DialogTemplate& tmpl);

// The window class of a control kind: a predefined class atom, or 0 for a named class.
uint16_t ControlClassAtom(ControlKind kind);
// The window class name of a control kind.
const wchar_t* ControlClassName(ControlKind kind);

}  // namespace kestrio::win32
