// The program's own Wayland connection against a real compositor (headless sway without
// input devices, see with_sway.sh): the seat's keyboard is asked for only while the seat has
// one and taken up when one comes; a connection the compositor ends is told once, and the
// clipboard on it then opens for nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>

#include <cstdlib>
#include <memory>

#include "TestLoop.h"
#include "WaylandClipboard.h"
#include "WaylandConnection.h"

namespace kestrio::wayland {
namespace {

struct KeyboardEvents {
    int keymaps = 0;
    static void Keymap(void* data, wl_keyboard*, uint32_t, int32_t fd, uint32_t) {
        ::close(fd);
        ++static_cast<KeyboardEvents*>(data)->keymaps;
    }
};

const wl_keyboard_listener kKeyboard = {
    &KeyboardEvents::Keymap,
    [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
    [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, wl_keyboard*, int32_t, int32_t) {},
};

TEST(Connection, TheKeyboardIsTakenUpWhenItComesAndLetGoWhenItGoes) {
    App();
    std::unique_ptr<WaylandConnection> wl = WaylandConnection::Connect();
    ASSERT_TRUE(wl) << "no Wayland compositor (run under with_sway.sh)";
    int lost = 0;
    wl->onLost = [&lost] { ++lost; };
    KeyboardEvents events;
    wl->WatchKeyboard(&kKeyboard, &events);
    // A round trip: a keyboard asked for the seat does not have would end the connection.
    wl_display_roundtrip(wl->Display());
    wl->Dispatch();
    ASSERT_FALSE(wl->IsLost());
    ASSERT_FALSE(wl->HasKeyboard()) << "the session is to start without a keyboard";

    const char* input = std::getenv("KESTRIO_WL_INPUT");
    QProcess keyboard;
    keyboard.start(input ? input : "kestrio_wl_input", {});
    ASSERT_TRUE(keyboard.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return wl->HasKeyboard() && events.keymaps > 0; }));

    keyboard.closeWriteChannel();  // ends at the end of its input, its keyboard with it
    EXPECT_TRUE(keyboard.waitForFinished(5000));
    EXPECT_TRUE(WaitFor([&] { return !wl->HasKeyboard(); }));
    EXPECT_FALSE(wl->IsLost());
    EXPECT_EQ(lost, 0);
}

TEST(Connection, AConnectionTheCompositorEndsIsToldOnceAndItsClipboardOpensForNothing) {
    App();
    std::unique_ptr<WaylandConnection> wl = WaylandConnection::Connect();
    ASSERT_TRUE(wl) << "no Wayland compositor (run under with_sway.sh)";
    ASSERT_TRUE(wl->DataControl());
    int announced = 0;
    WaylandClipboard clipboard(*wl, [&announced] { ++announced; });
    int lost = 0;
    wl->onLost = [&] {
        ++lost;
        clipboard.ConnectionLost();
    };
    ASSERT_TRUE(clipboard.Open(false));
    clipboard.Close();

    // A protocol error of the program's own: binding a global that does not exist.
    wl_registry* registry = wl_display_get_registry(wl->Display());
    wl_proxy_destroy(
        static_cast<wl_proxy*>(wl_registry_bind(registry, 0xfffffff0u, &wl_seat_interface, 1)));
    wl->Flush();
    ASSERT_TRUE(WaitFor([&] { return wl->IsLost(); }));
    wl->Dispatch();
    wl->Flush();
    EXPECT_EQ(lost, 1);
    EXPECT_GE(announced, 1);
    EXPECT_FALSE(clipboard.Open(true));
    EXPECT_FALSE(clipboard.Open(false));
    wl_registry_destroy(registry);
}

}  // namespace
}  // namespace kestrio::wayland
