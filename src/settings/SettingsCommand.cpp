// The "Settings" command: the settings dialog run modally over the main window.
#include "app/KestrioDlg.h"
#include "settings/KestrioSettings.h"
#include "shell/Trace.h"

namespace kestrio {

void CKestrioDlg::OnSettings() {
    CKestrioSettings dialog(platform);
    dialog.alphaActive = alphaActive;
    dialog.alphaDefault = alphaDefault;
    dialog.alphaMouse = alphaMouse;
    dialog.ctrl = ctrl;
    dialog.shift = shift;
    dialog.alt = alt;
    dialog.win = win;
    dialog.iconNotif = &iconNotif;
    dialog.listAlpha = listAlpha;
    dialog.listHeight = listHeight;
    dialog.textNum = textNum;

    // No hot key stays registered while the dialog is open.
    UnregisterHotKeys();
    dialog.hotKey = hotKey;
    KTRACE("HotKey before: %x %x %x %x %x %x\n", hotKey[0], hotKey[1], hotKey[2], hotKey[3],
           hotKey[4], hotKey[5]);

    const int result = platform.DoModal(dialog, kSettingsDialogTemplate, m_hWnd);
    if (result == Id::Ok) {
        KTRACE("Setting OK\n");
        alphaActive = dialog.alphaActive;
        alphaDefault = dialog.alphaDefault;
        alphaMouse = dialog.alphaMouse;
        ctrl = dialog.ctrl;
        shift = dialog.shift;
        alt = dialog.alt;
        win = dialog.win;
        hotKey = dialog.hotKey;
        KTRACE("HotKey after: %x %x %x %x %x %x\n", hotKey[0], hotKey[1], hotKey[2], hotKey[3],
               hotKey[4], hotKey[5]);
        ResizeTextStores(dialog.textNum);
        listAlpha = dialog.listAlpha;
        listHeight = dialog.listHeight;
        SaveDataFile();
    } else if (result == Id::Cancel) {
        KTRACE("Setting Cancel\n");
    }
    RegisterHotKeys();
}

}  // namespace kestrio
