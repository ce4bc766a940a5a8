/*
 * Answers two questions about the modifier keys through KeyState: which are down now, and which
 * went down since they were last read. What is down comes from two sources: `held`, set by Press
 * and cleared by Release, and `down`, which counts only during a watch opened by Begin. In a watch
 * the compositor's modifier events replace the hot key's own modifiers as soon as the surface has
 * the focus. All modifiers up, the timer or a closed surface leads to End, which clears `down` but
 * leaves the noted presses for KeyState to use up.
 */
#include "ChordWatch.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>
#include <QObject>
#include <QTimer>

#include "LayerShellProtocol.h"
#include "WaylandConnection.h"
#include "shell/WinConst.h"

namespace kestrio::wayland {

namespace {

// Without word from the compositor the chord counts as released after this.
constexpr int kAssumedHoldMs = 1000;
// The longest the focus is held; a chord held longer is let go of then.
constexpr int kLongestHoldMs = 30000;

wl_buffer* TransparentPixel(wl_shm* shm) {
    const int fd = memfd_create("kestrio-chord", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 4) != 0) {
        return nullptr;
    }
    // The new file's 4 bytes read as zero, which in ARGB8888 is one fully transparent pixel. The
    // buffer keeps the pool's memory alive, so pool and descriptor can both go at once.
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, 4);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

}  // namespace

ChordWatch::ChordWatch(WaylandConnection& wl, std::function<void()> changed)
    : wl(wl),
      changed(std::move(changed)),
      limit(std::make_unique<QTimer>()),
      owner(std::make_unique<QObject>()) {
    limit->setSingleShot(true);
    QObject::connect(limit.get(), &QTimer::timeout, owner.get(), [this] { End(); });
    // Without the focus surface there is nothing to listen to: `context` stays null and only the
    // timer ends a watch.
    if (!HoldsFocus()) {
        return;
    }
    context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    static const wl_keyboard_listener listener = {
        &ChordWatch::Keymap,
        [](void* data, wl_keyboard*, uint32_t, wl_surface* entered, wl_array*) {
            auto* self = static_cast<ChordWatch*>(data);
            // Enter events come for whichever of the program's surfaces gets the keyboard, so only
            // the watch's own one counts. The timer then goes from the assumed 1 second to the 30
            // second limit.
            if (entered == self->surface && self->watching) {
                self->entered = true;  // the modifiers come next
                self->limit->start(kLongestHoldMs);
            }
        },
        [](void* data, wl_keyboard*, uint32_t, wl_surface*) {
            static_cast<ChordWatch*>(data)->entered = false;
        },
        [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
        &ChordWatch::Modifiers,
        [](void*, wl_keyboard*, int32_t, int32_t) {},
    };
    // Only while the seat has a keyboard (a headless session may have none yet).
    wl.WatchKeyboard(&listener, this);
}

ChordWatch::~ChordWatch() {
    // The timer's connection hangs on `owner`, so no timeout can call End from here on. The
    // keyboard listener is taken off before the keymap and context it uses are released.
    owner.reset();
    DropSurface();
    if (HoldsFocus()) {
        wl.WatchKeyboard(nullptr, nullptr);
    }
    if (keymap) {
        xkb_keymap_unref(keymap);
    }
    if (context) {
        xkb_context_unref(context);
    }
}

bool ChordWatch::HoldsFocus() const {
    return wl.LayerShell() && wl.Compositor() && wl.Shm() && wl.Seat() &&
           wl.LayerShellVersion() >= 1;
}

void ChordWatch::Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* self = static_cast<ChordWatch*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            // The old keymap is replaced only once the new one has compiled; a text that fails to
            // parse leaves the earlier one in use.
            if (xkb_keymap* made = xkb_keymap_new_from_string(
                    self->context, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                    XKB_KEYMAP_COMPILE_NO_FLAGS)) {
                if (self->keymap) {
                    xkb_keymap_unref(self->keymap);
                }
                self->keymap = made;
            }
            munmap(text, size);
        }
    }
    // The descriptor belongs to the receiver of the event, so it is closed whatever the format or
    // outcome.
    close(fd);
}

void ChordWatch::Modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t,
                           uint32_t, uint32_t) {
    auto* self = static_cast<ChordWatch*>(data);
    // Before the surface has the focus, a report of no modifiers would end the watch too early.
    // Until then `down` keeps what Begin put there.
    if (!self->watching || !self->entered || !self->keymap) {
        return;
    }
    auto held = [&](const char* name) {
        // The keymap decides which bit a modifier has: at index 2 the mask is 1 << 2 = 4. A name
        // the keymap lacks counts as not held.
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(self->keymap, name);
        return index != XKB_MOD_INVALID && (depressed & (1u << index)) != 0;
    };
    const uint32_t was = self->down;
    self->down = (held(XKB_MOD_NAME_CTRL) ? Mod::Control : 0) |
                 (held(XKB_MOD_NAME_SHIFT) ? Mod::Shift : 0) |
                 (held(XKB_MOD_NAME_ALT) ? Mod::Alt : 0) | (held(XKB_MOD_NAME_LOGO) ? Mod::Win : 0);
    if (self->down == 0) {
        self->End();
    } else if (self->down != was) {
        // Only newly pressed modifiers are noted. With Ctrl down from Begin, a report of Ctrl and
        // Shift notes Shift alone, and Ctrl is not counted twice.
        self->NotePressed(self->down & ~was);
    }
}

void ChordWatch::NotePressed(uint32_t modifiers) {
    // The Windows key and the sided keys are taken for the left one: the compositor does not
    // tell which of the two it was.
    struct Keys {
        uint32_t modifier;
        uint32_t either;
        uint32_t left;
    };
    static constexpr Keys kKeys[] = {
        {Mod::Control, Vk::Control, Vk::LControl},
        {Mod::Shift, Vk::Shift, Vk::LShift},
        {Mod::Alt, Vk::Menu, Vk::LMenu},
        {Mod::Win, Vk::LWin, Vk::LWin},
    };
    for (const Keys& keys : kKeys) {
        if (modifiers & keys.modifier) {
            // Both codes are stored because KeyState forgets them one by one: reading Vk::Control
            // leaves Vk::LControl still to be read.
            pressedSince.insert(keys.either);
            pressedSince.insert(keys.left);
        }
    }
    if (changed) {
        changed();
    }
}

void ChordWatch::Tap(uint32_t modifiers) {
    NotePressed(modifiers);
}

void ChordWatch::Press(uint32_t modifiers) {
    // Set before NotePressed runs the callback, so a KeyState call made inside it already sees the
    // key as down.
    held |= modifiers;
    NotePressed(modifiers);
}

void ChordWatch::Release(uint32_t modifiers) {
    // The noted press stays, so a query after a quick release still reads 1.
    held &= ~modifiers;
    if (changed) {
        changed();
    }
}

void ChordWatch::Begin(uint32_t modifiers) {
    NotePressed(modifiers);
    down |= modifiers;
    // A second hot key during a watch adds its modifiers and keeps the existing surface. With the
    // focus held, the timer is left alone, since the compositor's word ends the watch.
    if (watching) {
        if (!HoldsFocus()) {
            limit->start(kAssumedHoldMs);  // each hot key counts from its own moment
        }
        return;
    }
    watching = true;
    entered = false;
    if (HoldsFocus()) {
        MakeSurface();
    }
    // Until the compositor tells, the hot key's own modifiers are what is held.
    limit->start(kAssumedHoldMs);
}

void ChordWatch::End() {
    // What was pressed meanwhile stays noted: the release may come before anyone asked.
    watching = false;
    entered = false;
    down = 0;
    // Everything is cleared before the callback, so a query made inside it sees the watch as over.
    // Calling End with no watch open does no harm to the state, but still runs the callback.
    limit->stop();
    DropSurface();
    if (changed) {
        changed();
    }
}

bool ChordWatch::Down(uint32_t modifier) const {
    return (held & modifier) != 0 || (watching && (down & modifier) != 0);
}

int16_t ChordWatch::KeyState(uint32_t vk) {
    bool isDown = false;
    switch (vk) {
        case Vk::Control:
        case Vk::LControl:
        case Vk::RControl:
            isDown = Down(Mod::Control);
            break;
        case Vk::Shift:
        case Vk::LShift:
        case Vk::RShift:
            isDown = Down(Mod::Shift);
            break;
        case Vk::Menu:
        case Vk::LMenu:
        case Vk::RMenu:
            isDown = Down(Mod::Alt);
            break;
        case Vk::LWin:
        case Vk::RWin:
            isDown = Down(Mod::Win);
            break;
        default:
            return 0;
    }
    // Erasing is what makes a press read only once: a key just pressed and still held gives
    // 0x8001, then 0x8000. The right-hand codes are never noted, so they can read as down but not
    // as pressed.
    const bool pressed = pressedSince.erase(vk) > 0;
    return static_cast<int16_t>((isDown ? 0x8000 : 0) | (pressed ? 1 : 0));
}

void ChordWatch::MakeSurface() {
    surface = wl_compositor_create_surface(wl.Compositor());
    // Clicks go through it; it only takes the keyboard.
    wl_region* none = wl_compositor_create_region(wl.Compositor());
    wl_surface_set_input_region(surface, none);
    wl_region_destroy(none);
    layer = zwlr_layer_shell_v1_get_layer_surface(
        wl.LayerShell(), surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "kestrio-chord");
    static const zwlr_layer_surface_v1_listener listener = {
        [](void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t, uint32_t) {
            auto* self = static_cast<ChordWatch*>(data);
            // A configure must be acknowledged before the commit that answers it, and a layer
            // surface may not have a buffer attached before its first configure.
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            if (wl_buffer* pixel = TransparentPixel(self->wl.Shm())) {
                static const wl_buffer_listener release = {
                    [](void*, wl_buffer* done) { wl_buffer_destroy(done); }};
                // The compositor may still be reading the pixel after the surface is gone, so the
                // buffer is destroyed on its release event and not in DropSurface.
                wl_buffer_add_listener(pixel, &release, nullptr);
                wl_surface_attach(self->surface, pixel, 0, 0);
            }
            wl_surface_commit(self->surface);
            self->wl.Flush();
        },
        [](void* data, zwlr_layer_surface_v1*) { static_cast<ChordWatch*>(data)->End(); },
    };
    zwlr_layer_surface_v1_add_listener(layer, &listener, this);
    zwlr_layer_surface_v1_set_size(layer, 1, 1);
    zwlr_layer_surface_v1_set_anchor(
        layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer, 1);  // exclusive
    // This first commit carries no buffer; it asks for the configure event, whose handler attaches
    // the pixel and so maps the surface.
    wl_surface_commit(surface);
    wl.Flush();
}

void ChordWatch::DropSurface() {
    // The compositor gives the focus back to where it was.
    if (layer) {
        // The layer object is the surface's role and has to go before the surface. The null
        // pointers let this run again with nothing left to drop.
        zwlr_layer_surface_v1_destroy(layer);
        layer = nullptr;
    }
    if (surface) {
        wl_surface_destroy(surface);
        surface = nullptr;
    }
    wl.Flush();
}

}  // namespace kestrio::wayland
