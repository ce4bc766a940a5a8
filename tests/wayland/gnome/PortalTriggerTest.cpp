// The triggers GNOME's GlobalShortcuts portal is given for the stored hot keys.
#include <gtest/gtest.h>

#include "gnome/GlobalShortcutsPortal.h"
#include "shell/WinConst.h"

namespace kestrio::wayland {
namespace {

// Runs a table of modifier bits and key codes through PortalTrigger and compares the resulting
// text. The rows pin the order CTRL, ALT, SHIFT, LOGO however the bits are combined, lower case
// for letters, and an empty result for an unknown key even with a modifier.
TEST(PortalTrigger, WritesStoredKeystrokesAsShortcutTriggers) {
    const struct {
        uint32_t modifiers;
        uint32_t vk;
        const char* want;
    } cases[] = {
        {Mod::Control, 0x26, "CTRL+Up"},
        {Mod::Control | Mod::Shift, 'M', "CTRL+SHIFT+m"},
        {Mod::Win | Mod::Alt, 0x74, "ALT+LOGO+F5"},
        {Mod::Control | Mod::Alt | Mod::Shift | Mod::Win, 'A', "CTRL+ALT+SHIFT+LOGO+a"},
        {Mod::Control, 0x21, "CTRL+Prior"},
        {Mod::Shift, '7', "SHIFT+7"},
        {Mod::Control, 0x63, "CTRL+KP_3"},
        {Mod::Control, 0xBA, "CTRL+semicolon"},
        {0, 0x0D, "Return"},
        {Mod::Control, 0xFF, ""},  // no key the table knows
        {Mod::Control, 0, ""},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ lets the remaining rows run, so the message identifies the failing one.
        EXPECT_EQ(PortalTrigger(c.modifiers, c.vk), c.want)
            << std::hex << c.modifiers << " " << c.vk;
    }
}

}  // namespace
}  // namespace kestrio::wayland
