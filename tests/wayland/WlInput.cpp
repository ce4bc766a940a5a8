// A keyboard and a pointer of the tests' own, through the compositor: keys reach whatever
// has the focus, and the compositor's bindings, as from a real keyboard. The keyboard
// (zwp_virtual_keyboard_v1) has a whole keymap (evdev rules, pc105, us): a keymap holding
// only the keys typed would be handed to XWayland as well and leave X programs without the
// keys they grab. The pointer (zwlr_virtual_pointer_v1) moves in screen pixels of a
// 1024x768 output; it is made at its first use, not before: sway 1.7 crashes now and then
// when a pointer comes and goes within moments while XWayland runs (XWayland's relative
// pointer is asked for on a pointer already gone), as it would for a test that only types.
// KWin offers neither: there keys and the pointer go through its fake input device
// (org_kde_kwin_fake_input, offered when KWin runs with its permission checks off), which
// takes evdev codes and keeps the modifiers' state itself.
//
// Reads lines from standard input and answers each with "ok" once the compositor has it:
//   down KEYSYM | up KEYSYM | tap KEYSYM | chord MOD+...+KEYSYM (press all, release all)
//   quick MOD+...+KEYSYM MS (press all, release the key, the modifiers MS later)
//   move X Y | click (the left button)
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Keys {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    org_kde_kwin_fake_input* fake = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    std::map<std::string, xkb_keycode_t> codes;  // keysym name -> keycode, first level
    uint32_t time = 0;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
    auto* keys = static_cast<Keys*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !keys->seat) {
        keys->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        keys->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        keys->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 &&
               version >= 4) {
        keys->fake = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
}

void Key(Keys& keys, const std::string& name, bool down) {
    auto found = keys.codes.find(name);
    if (found == keys.codes.end()) {
        std::fprintf(stderr, "no key for %s\n", name.c_str());
        return;
    }
    // Evdev codes are the keymap's codes less 8.
    if (keys.fake) {
        org_kde_kwin_fake_input_keyboard_key(keys.fake, found->second - 8, down ? 1 : 0);
        return;
    }
    xkb_state_update_key(keys.state, found->second, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    keys.time += 10;
    zwp_virtual_keyboard_v1_key(keys.keyboard, keys.time, found->second - 8, down ? 1 : 0);
    zwp_virtual_keyboard_v1_modifiers(
        keys.keyboard, xkb_state_serialize_mods(keys.state, XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(keys.state, XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(keys.state, XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(keys.state, XKB_STATE_LAYOUT_EFFECTIVE));
}

// The wlroots virtual pointer, made at its first use (see above).
zwlr_virtual_pointer_v1* Pointer(Keys& keys, wl_display* display) {
    if (!keys.pointer) {
        keys.pointer =
            zwlr_virtual_pointer_manager_v1_create_virtual_pointer(keys.pointers, keys.seat);
        wl_display_roundtrip(display);
    }
    return keys.pointer;
}

void Move(Keys& keys, wl_display* display, int x, int y) {
    if (keys.fake) {
        org_kde_kwin_fake_input_pointer_motion_absolute(keys.fake, wl_fixed_from_int(x),
                                                        wl_fixed_from_int(y));
        return;
    }
    keys.time += 10;
    zwlr_virtual_pointer_v1* pointer = Pointer(keys, display);
    zwlr_virtual_pointer_v1_motion_absolute(pointer, keys.time, static_cast<uint32_t>(x),
                                            static_cast<uint32_t>(y), 1024, 768);
    zwlr_virtual_pointer_v1_frame(pointer);
}

void Click(Keys& keys, wl_display* display) {
    constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT
    for (const uint32_t state : {1u, 0u}) {
        if (keys.fake) {
            org_kde_kwin_fake_input_button(keys.fake, kLeftButton, state);
            continue;
        }
        keys.time += 10;
        zwlr_virtual_pointer_v1* pointer = Pointer(keys, display);
        zwlr_virtual_pointer_v1_button(pointer, keys.time, kLeftButton, state);
        zwlr_virtual_pointer_v1_frame(pointer);
    }
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    Keys keys;
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {Global, [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(registry, &listener, &keys);
    wl_display_roundtrip(display);
    const bool virtualDevices = keys.seat && keys.manager && keys.pointers;
    if (!virtualDevices && !keys.fake) {
        std::fprintf(stderr, "the compositor has no virtual keyboard or pointer\n");
        return 1;
    }
    if (virtualDevices && keys.fake) {
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(keys.fake));
        keys.fake = nullptr;
    }
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    keys.keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keys.keymap) {
        std::fprintf(stderr, "no keymap\n");
        return 1;
    }
    keys.state = xkb_state_new(keys.keymap);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keys.keymap);
         code <= xkb_keymap_max_keycode(keys.keymap); ++code) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keys.keymap, code, 0, 0, &syms);
        for (int i = 0; i < count; ++i) {
            char name[64];
            xkb_keysym_get_name(syms[i], name, sizeof name);
            keys.codes.emplace(name, code);
        }
    }
    char* text = xkb_keymap_get_as_string(keys.keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) {
        return 1;
    }
    if (virtualDevices) {
        keys.keyboard =
            zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keys.manager, keys.seat);
        zwp_virtual_keyboard_v1_keymap(keys.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<uint32_t>(size));
    } else {
        org_kde_kwin_fake_input_authenticate(keys.fake, "Kestrio's tests", "test input");
    }
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb, what;
        words >> verb >> what;
        if (verb == "down" || verb == "tap") {
            Key(keys, what, true);
        }
        if (verb == "up" || verb == "tap") {
            Key(keys, what, false);
        }
        if (verb == "move") {
            int y = 0;
            words >> y;
            Move(keys, display, std::stoi(what), y);
        }
        if (verb == "click") {
            Click(keys, display);
        }
        if (verb == "chord" || verb == "quick") {
            std::vector<std::string> parts;
            std::stringstream split(what);
            for (std::string part; std::getline(split, part, '+');) {
                parts.push_back(part);
            }
            for (const std::string& part : parts) {
                Key(keys, part, true);
            }
            for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
                Key(keys, *it, false);
                if (verb == "quick" && it == parts.rbegin()) {
                    // The user's timing, not a wait for anything: the modifiers are let go
                    // of this long after the key.
                    int ms = 0;
                    words >> ms;
                    wl_display_flush(display);
                    usleep(static_cast<useconds_t>(ms) * 1000);
                    keys.time += static_cast<uint32_t>(ms);
                }
            }
        }
        wl_display_roundtrip(display);
        std::printf("ok\n");
        std::fflush(stdout);
    }
    if (keys.keyboard) {
        zwp_virtual_keyboard_v1_destroy(keys.keyboard);
    }
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
