// The "Settings" command: the settings dialog run modally over the main window.
#include "app/KestrioDlg.h"
#include "settings/KestrioSettings.h"
#include "shell/Trace.h"

namespace kestrio {

void CKestrioDlg::OnSettings() {
    CKestrioSettings dialog(platform);
    dialog.settings = settings;
    dialog.textNum = textNum;
    dialog.liveIconNotif = &settings.iconNotif;

    // No hot key stays registered while the dialog is open.
    UnregisterHotKeys();
    const auto& hotKey = settings.hotKey;
    KTRACE("HotKey before: %x %x %x %x %x %x\n", hotKey[0], hotKey[1], hotKey[2], hotKey[3],
           hotKey[4], hotKey[5]);

    const int result = platform.DoModal(dialog, kSettingsDialogTemplate, m_hWnd);
    if (result == Id::Ok) {
        KTRACE("Setting OK\n");
        // The balloon switch in the record is the one OK has already written through.
        settings = dialog.settings;
        KTRACE("HotKey after: %x %x %x %x %x %x\n", hotKey[0], hotKey[1], hotKey[2], hotKey[3],
               hotKey[4], hotKey[5]);
        ResizeTextStores(dialog.textNum);
        SaveDataFile();
    } else if (result == Id::Cancel) {
        KTRACE("Setting Cancel\n");
    }
    RegisterHotKeys();
}

}  // namespace kestrio
