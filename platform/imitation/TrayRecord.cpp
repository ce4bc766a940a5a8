/*
 * Keeps one optional icon record up to date from add, modify and delete requests, and bounds a
 * balloon's time on screen. Window and id together identify the icon, and a modify merges the
 * flagged fields into the stored record.
 */
#include "imitation/TrayRecord.h"

#include <algorithm>

#include "shell/WinConst.h"

namespace kestrio::imitation {

namespace {

bool SameIcon(const NotifyIconData& icon, const NotifyIconData& data) {
    return icon.hWnd == data.hWnd && icon.uID == data.uID;
}

void Merge(NotifyIconData& icon, const NotifyIconData& data) {
    if (data.uFlags & Nif::Message) {
        icon.uCallbackMessage = data.uCallbackMessage;
    }
    if (data.uFlags & Nif::Icon) {
        icon.hIcon = data.hIcon;
    }
    if (data.uFlags & Nif::Tip) {
        icon.szTip = data.szTip;
    }
    if (data.uFlags & Nif::Info) {
        icon.szInfo = data.szInfo;
        icon.szInfoTitle = data.szInfoTitle;
        icon.uTimeout = data.uTimeout;
        icon.dwInfoFlags = data.dwInfoFlags;
    }
    // Flags accumulate: an icon added with Message and later modified with Tip carries both.
    icon.uFlags |= data.uFlags;
}

}  // namespace

bool ApplyTrayOperation(std::optional<NotifyIconData>& icon, uint32_t operation,
                        const NotifyIconData& data) {
    switch (operation) {
        case Nim::Add:
            if (icon) {
                return false;
            }
            // The record is taken whole, unlike in Merge, whatever its flags say.
            icon = data;
            return true;
        case Nim::Modify:
            if (!icon || !SameIcon(*icon, data)) {
                return false;
            }
            Merge(*icon, data);
            return true;
        case Nim::Delete:
            if (!icon || !SameIcon(*icon, data)) {
                return false;
            }
            icon.reset();
            return true;
        default:
            return false;
    }
}

uint32_t BalloonShownMs(uint32_t askedMs) {
    // 5000 asked gives 10000, and 60000 gives 30000.
    return std::clamp<uint32_t>(askedMs, 10000, 30000);
}

}  // namespace kestrio::imitation
