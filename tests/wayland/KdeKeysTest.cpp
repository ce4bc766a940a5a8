// The Qt key codes KDE's shortcut service is given for the stored hot keys.
#include <gtest/gtest.h>

#include <Qt>

#include "kde/KdeGlobalAccel.h"
#include "shell/WinConst.h"

namespace kestrio::wayland {
namespace {

// Held as int because the expected codes are built by OR-ing modifiers with a Qt::Key into one
// plain integer, which Qt's own enum types would not give directly.
constexpr int Ctrl = Qt::ControlModifier;
constexpr int Shift = Qt::ShiftModifier;
constexpr int Alt = Qt::AltModifier;
constexpr int Meta = Qt::MetaModifier;
// Tells number pad keys from the main row: 0x63 must give Keypad | Key_3, while '7' gives Key_7
// without it.
constexpr int Keypad = Qt::KeypadModifier;

TEST(QtKeyOf, TranslatesStoredKeystrokesToQtKeyCodes) {
    const struct {
        uint32_t modifiers;
        uint32_t vk;
        // Zero means no translation, and the modifiers go too: Control with 0xFF wants 0, not a
        // bare Ctrl.
        int want;
    } cases[] = {
        {Mod::Control, 0x26, Ctrl | Qt::Key_Up},
        {Mod::Control | Mod::Shift, 'M', Ctrl | Shift | Qt::Key_M},
        {Mod::Alt | Mod::Win, 0x74, Alt | Meta | Qt::Key_F5},
        {Mod::Control, 0x21, Ctrl | Qt::Key_PageUp},
        {Mod::Shift, '7', Shift | Qt::Key_7},
        {Mod::Control, 0x87, Ctrl | Qt::Key_F24},
        {Mod::Control, 0x63, Ctrl | Keypad | Qt::Key_3},
        {Mod::Control, 0x6F, Ctrl | Keypad | Qt::Key_Slash},
        {Mod::Control, 0xBA, Ctrl | Qt::Key_Semicolon},
        {Mod::Control, 0xE2, Ctrl | Qt::Key_Less},
        {Mod::Control, 0x2E, Ctrl | Qt::Key_Delete},
        {Mod::Alt, 0xAF, Alt | Qt::Key_VolumeUp},
        {0, 0x0D, Qt::Key_Return},
        {Mod::Control, 0xFF, 0},  // no key the table knows
        {Mod::Control, 0, 0},
    };
    for (const auto& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch; the message names the failing row
        // in hex, as most of the table writes its keys.
        EXPECT_EQ(QtKeyOf(c.modifiers, c.vk), c.want) << std::hex << c.modifiers << " " << c.vk;
    }
}

}  // namespace
}  // namespace kestrio::wayland
