// The program's entry on Windows: the control library, the leftovers of saves a killed
// process never finished, then the program itself, as main does on Linux.
#include "Win32Desktop.h"
#include "Win32Files.h"
#include "app/KestrioDlg.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_HOTKEY_CLASS;
    ::InitCommonControlsEx(&controls);

    kestrio::win32::RemoveStaleTemporaries(kestrio::win32::PathOf(kestrio::kDataFileName));

    kestrio::win32::Win32Desktop desktop(instance);
    kestrio::CKestrioApp app(desktop);
    app.InitInstance();
    return 0;
}
