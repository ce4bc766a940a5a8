/*
 * Turns hot-key registrations into passive key grabs on the root window and matches incoming key
 * presses back to them. A registration stores its X modifier bits and keycodes; each keycode is
 * grabbed once per Caps Lock and Num Lock combination, and a press is compared with the lock bits
 * removed. The key symbol table and the Num Lock mask are shared by these steps and are re-read
 * when the keyboard mapping changes, after which the grabs are moved to the new keycodes. The same
 * table feeds a cache from virtual keys to keycodes, which is used to note modifier presses.
 */
#include "X11Keyboard.h"

#include <algorithm>

#include "shell/WinConst.h"

namespace kestrio::x11 {

namespace {

// The state bits that tell hot keys apart; Caps Lock, Num Lock and the pointer buttons are left
// out. Control with Caps Lock and Num Lock on may arrive as 0x16, and 0x16 & 0x4D leaves 0x04,
// plain Control.
constexpr uint16_t kHotKeyModifierMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr KeySym kNumLock = 0xff7f;

// Empty when the layout has no key for the keysym. The library returns an allocated list ended by
// XCB_NO_SYMBOL, so it is freed here; a keycode found twice is kept once, which spares a second
// grab of the same key.
std::vector<xcb_keycode_t> KeycodesOf(xcb_key_symbols_t* symbols, KeySym keysym) {
    std::vector<xcb_keycode_t> keycodes;
    xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym);
    if (found) {
        for (xcb_keycode_t* k = found; *k != XCB_NO_SYMBOL; ++k) {
            if (std::find(keycodes.begin(), keycodes.end(), *k) == keycodes.end()) {
                keycodes.push_back(*k);
            }
        }
        std::free(found);
    }
    return keycodes;
}

}  // namespace

X11Keyboard::X11Keyboard(XConnection& x) : x(x), symbols(xcb_key_symbols_alloc(x.conn)) {
    ReadModifierMapping();
}

X11Keyboard::~X11Keyboard() {
    // The grabs are released while the connection still exists, so the XConnection must outlive
    // this object. Ungrab only queues its requests, hence the flush.
    for (const Registration& r : registrations) {
        Ungrab(r);
    }
    x.Flush();
    xcb_key_symbols_free(symbols);
}

void X11Keyboard::ReadModifierMapping() {
    // Cleared first, so that a failed reply or a layout without Num Lock leaves 0, and
    // LockCombinations then covers Caps Lock alone.
    numLockMask = 0;
    ReplyPtr<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(x.conn, xcb_get_modifier_mapping(x.conn), nullptr));
    if (!reply) {
        return;
    }
    const std::vector<xcb_keycode_t> numLock = KeycodesOf(symbols, kNumLock);
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    // The reply is a flat table of eight rows, one per modifier bit, with perModifier slots each
    // and 0 in the unused ones. With four slots per row, a Num Lock keycode in slot 16 belongs to
    // row 4 and gives the mask 1 << 4 = 0x10.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t k = keycodes[modifier * perModifier + i];
            if (k != 0 && std::find(numLock.begin(), numLock.end(), k) != numLock.end()) {
                numLockMask = static_cast<uint16_t>(1u << modifier);
            }
        }
    }
}

// Alt is taken to be Mod1 and Win to be Mod4, the usual X assignment. Other bits are dropped: Win
// with Shift gives 0x41 whatever else is set.
uint16_t X11Keyboard::XModifiers(uint32_t modifiers) {
    uint16_t mods = 0;
    if (modifiers & Mod::Alt) {
        mods |= XCB_MOD_MASK_1;
    }
    if (modifiers & Mod::Control) {
        mods |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & Mod::Shift) {
        mods |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & Mod::Win) {
        mods |= XCB_MOD_MASK_4;
    }
    return mods;
}

// A passive grab fires only on an exact modifier match, so each lock state needs a grab of its
// own. With Num Lock on 0x10 the list is 0, 0x02, 0x10 and 0x12.
std::vector<uint16_t> X11Keyboard::LockCombinations() const {
    std::vector<uint16_t> combinations = {0, XCB_MOD_MASK_LOCK};
    if (numLockMask != 0) {
        combinations.push_back(numLockMask);
        combinations.push_back(static_cast<uint16_t>(numLockMask | XCB_MOD_MASK_LOCK));
    }
    return combinations;
}

// All or nothing: one refused grab releases the whole registration. The requests are all sent
// before the first is checked, so the server can work through them without a round trip for each;
// two keycodes and four lock states make eight requests.
bool X11Keyboard::Grab(Registration& r) {
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t keycode : r.keycodes) {
        for (const uint16_t lock : LockCombinations()) {
            cookies.push_back(xcb_grab_key_checked(x.conn, 0, x.root,
                                                   static_cast<uint16_t>(r.xmods | lock), keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool granted = true;
    // The loop goes on after a failure, so that the error of every request is collected and freed.
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(x.conn, cookie)) {
            granted = false;  // BadAccess: another client holds the keystroke
            std::free(error);
        }
    }
    if (!granted) {
        Ungrab(r);
        x.Flush();
    }
    return granted;
}

void X11Keyboard::Ungrab(const Registration& r) {
    // Ungrabbing releases only this client's grabs, so a keystroke held by another client
    // is left alone.
    for (const xcb_keycode_t keycode : r.keycodes) {
        // Uses the current lock combinations, so it undoes a grab completely only while
        // numLockMask is what it was when the grab was made. Nothing is flushed here; the callers
        // do that once they are done.
        for (const uint16_t lock : LockCombinations()) {
            xcb_ungrab_key(x.conn, keycode, x.root, static_cast<uint16_t>(r.xmods | lock));
        }
    }
}

bool X11Keyboard::Register(WindowHandle window, int id, uint32_t modifiers, uint32_t vk) {
    const std::optional<KeySym> keysym = KeySymOfVk(vk);
    if (!keysym) {
        return false;
    }
    Registration r{window, id, modifiers, vk, XModifiers(modifiers), KeycodesOf(symbols, *keysym)};
    if (r.keycodes.empty()) {
        return false;
    }
    // Conflicts within the program must be found here, because the server lets one client grab the
    // same key again without an error. One shared keycode with equal modifiers is enough for a
    // conflict.
    for (const Registration& other : registrations) {
        if (other.window == window && other.id == id) {
            return false;  // the identifier is in use
        }
        const bool sameKeystroke =
            other.xmods == r.xmods &&
            std::any_of(other.keycodes.begin(), other.keycodes.end(), [&](xcb_keycode_t k) {
                return std::find(r.keycodes.begin(), r.keycodes.end(), k) != r.keycodes.end();
            });
        if (sameKeystroke) {
            return false;
        }
    }
    if (!Grab(r)) {
        return false;
    }
    registrations.push_back(std::move(r));
    return true;
}

bool X11Keyboard::Unregister(WindowHandle window, int id) {
    auto it = std::find_if(registrations.begin(), registrations.end(),
                           [&](const Registration& r) { return r.window == window && r.id == id; });
    if (it == registrations.end()) {
        return false;
    }
    // Must come before the erase, since the keycodes to release are stored in the element itself.
    Ungrab(*it);
    x.Flush();
    registrations.erase(it);
    return true;
}

void X11Keyboard::UnregisterAll(WindowHandle window) {
    // The predicate also does the releasing. It runs exactly once per element, so each matching
    // registration is ungrabbed once, and a single flush sends them all.
    std::erase_if(registrations, [&](const Registration& r) {
        if (r.window != window) {
            return false;
        }
        Ungrab(r);
        return true;
    });
    x.Flush();
}

std::optional<X11Keyboard::HotKey> X11Keyboard::HandleKeyPress(const xcb_key_press_event_t& press) {
    // The comparison is exact, not a subset test: a hot key on Control does not fire while Shift
    // is held as well.
    const uint16_t state = press.state & kHotKeyModifierMask;
    for (const Registration& r : registrations) {
        if (r.xmods == state &&
            std::find(r.keycodes.begin(), r.keycodes.end(), press.detail) != r.keycodes.end()) {
            // The passive grab has just become an active grab of the whole keyboard; let it
            // go at once, so that the program's own menus and windows can take the
            // keyboard and the other keys reach the focused window.
            xcb_ungrab_keyboard(x.conn, press.time);
            x.Flush();
            return HotKey{r.window, r.id, r.modifiers, r.vk};
        }
    }
    return std::nullopt;
}

void X11Keyboard::HandleMappingNotify(xcb_mapping_notify_event_t& notify) {
    if (notify.request == XCB_MAPPING_POINTER) {
        return;
    }
    // The server announces a mapping also when input switches to another keyboard (a
    // second device, or a synthetic one) whose layout may be the same. A grab whose
    // keycode still carries the keystroke stays in place: released and taken again, it
    // would miss a press that came in between.
    const std::vector<uint16_t> oldLocks = LockCombinations();
    xcb_refresh_keyboard_mapping(symbols, &notify);
    // This ends the life of the references KeycodesOfVk has handed out.
    keycodesByVk.clear();
    ReadModifierMapping();
    const std::vector<uint16_t> newLocks = LockCombinations();
    auto contains = [](const auto& values, auto value) {
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    for (Registration& r : registrations) {
        // Stays empty when the new layout lacks the key. All old grabs are then released, but the
        // registration is kept and gets its grabs back if a later mapping has the key again.
        std::vector<xcb_keycode_t> keycodes;
        if (const auto keysym = KeySymOfVk(r.vk)) {
            keycodes = KeycodesOf(symbols, *keysym);
        }
        for (const xcb_keycode_t keycode : r.keycodes) {
            for (const uint16_t lock : oldLocks) {
                // Only grabs that no longer fit are released. If Num Lock moves from 0x10 to 0x20
                // and the keycode stays, the grabs with 0x10 and 0x12 go, while those with 0 and
                // 0x02 remain untouched.
                if (!contains(keycodes, keycode) || !contains(newLocks, lock)) {
                    xcb_ungrab_key(x.conn, keycode, x.root, static_cast<uint16_t>(r.xmods | lock));
                }
            }
        }
        // The same keystroke on the new keycodes; grabbing again what this program holds
        // already is harmless. One that another client took meanwhile stays ungrabbed.
        r.keycodes = std::move(keycodes);
        if (!r.keycodes.empty()) {
            Grab(r);
        }
    }
    x.Flush();
}

// Results are cached until the mapping changes, empty ones too. The reference survives later
// lookups, because inserting into a std::map does not move its other elements.
const std::vector<xcb_keycode_t>& X11Keyboard::KeycodesOfVk(uint32_t vk) {
    auto it = keycodesByVk.find(vk);
    if (it != keycodesByVk.end()) {
        return it->second;
    }
    std::vector<KeySym> keysyms;
    switch (vk) {
        case Vk::Shift:
            keysyms = {0xffe1, 0xffe2};  // Shift_L, Shift_R
            break;
        case Vk::Control:
            keysyms = {0xffe3, 0xffe4};  // Control_L, Control_R
            break;
        case Vk::Menu:
            keysyms = {0xffe9, 0xffea, 0xffe7, 0xffe8};  // Alt_L, Alt_R, Meta_L, Meta_R
            break;
        case Vk::LShift:
            keysyms = {0xffe1};
            break;
        case Vk::RShift:
            keysyms = {0xffe2};
            break;
        case Vk::LControl:
            keysyms = {0xffe3};
            break;
        case Vk::RControl:
            keysyms = {0xffe4};
            break;
        case Vk::LMenu:
            keysyms = {0xffe9};
            break;
        case Vk::RMenu:
            keysyms = {0xffea};
            break;
        default:
            if (const auto keysym = KeySymOfVk(vk)) {
                keysyms = {*keysym};
            }
            break;
    }
    std::vector<xcb_keycode_t> keycodes;
    // Duplicates are removed per keysym only, so a key that carries both Alt_L and Meta_L appears
    // twice in the list for Menu. That does no harm to a membership search.
    for (const KeySym keysym : keysyms) {
        for (const xcb_keycode_t k : KeycodesOf(symbols, keysym)) {
            keycodes.push_back(k);
        }
    }
    return keycodesByVk.emplace(vk, std::move(keycodes)).first->second;
}

void X11Keyboard::NoteKeycodePressed(xcb_keycode_t keycode) {
    static constexpr uint32_t kModifierVks[] = {Vk::Shift,    Vk::LShift,   Vk::RShift, Vk::Control,
                                                Vk::LControl, Vk::RControl, Vk::Menu,   Vk::LMenu,
                                                Vk::RMenu,    Vk::LWin,     Vk::RWin};
    // No early exit, as one key can stand for several virtual keys: the left Shift key notes both
    // Shift and LShift, so a later query for either one finds the press.
    for (const uint32_t vk : kModifierVks) {
        const std::vector<xcb_keycode_t>& keycodes = KeycodesOfVk(vk);
        if (std::find(keycodes.begin(), keycodes.end(), keycode) != keycodes.end()) {
            pressedSince.insert(vk);
        }
    }
}

KeySym X11Keyboard::KeySymOf(xcb_keycode_t keycode, int column) {
    return xcb_key_symbols_get_keysym(symbols, keycode, column);
}

}  // namespace kestrio::x11
