// The pure rules of the Wayland session: sway's names of the stored hot keys, and which of
// them the user's sway configuration binds already.
#include <gtest/gtest.h>

#include "HotKeySocket.h"
#include "SessionHotKeys.h"
#include "shell/WinConst.h"

namespace kestrio::wayland {
namespace {

TEST(SwayKeystroke, NamesTheStoredHotKeysAsSwayDoes) {
    const struct {
        uint32_t modifiers;
        uint32_t vk;
        const char* want;
    } cases[] = {
        {Mod::Control, 0x26, "Ctrl+Up"},
        {Mod::Control | Mod::Shift, 'M', "Ctrl+Shift+m"},
        {Mod::Alt | Mod::Win, 0x74, "Mod1+Mod4+F5"},
        {Mod::Control, 0x21, "Ctrl+Prior"},
        {Mod::Control, 0xFF, ""},  // no key the table knows
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SwayKeystroke(c.modifiers, c.vk), c.want) << c.want;
    }
}

TEST(SwayConfigBinds, FindsTheKeystrokeWhateverItsSpelling) {
    const std::string config =
        "set $mod Mod4\n"
        "bindsym $mod+Return exec foot\n"
        "bindsym --no-repeat Control+Shift+m exec menu\n"
        "    bindsym --release Mod1+Up focus up\n"
        "# bindsym Ctrl+Down nop\n";
    EXPECT_TRUE(SwayConfigBinds(config, "Mod4+Return"));
    EXPECT_TRUE(SwayConfigBinds(config, "Ctrl+Shift+m"));
    EXPECT_TRUE(SwayConfigBinds(config, "Shift+Ctrl+M"));
    EXPECT_TRUE(SwayConfigBinds(config, "Mod1+Up"));
    EXPECT_FALSE(SwayConfigBinds(config, "Ctrl+Up"));
    EXPECT_FALSE(SwayConfigBinds(config, "Ctrl+Down"));  // a comment binds nothing
    EXPECT_FALSE(SwayConfigBinds(config, "Mod4+Shift+Return"));
}

TEST(HotKeyNames, AreTheActionsInIndexOrder) {
    EXPECT_EQ(HotKeyIndexOf("prior-idx"), 0);
    EXPECT_EQ(HotKeyIndexOf("toggle-focus"), 5);
    EXPECT_EQ(HotKeyIndexOf("menu"), 4);
    EXPECT_EQ(HotKeyIndexOf("Menu"), std::nullopt);
    EXPECT_EQ(HotKeyIndexOf(""), std::nullopt);
}

}  // namespace
}  // namespace kestrio::wayland
