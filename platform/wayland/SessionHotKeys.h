// The hot keys in a Wayland session. Key grabs on XWayland fire only while an X window has
// the focus, so the keystrokes are registered with the compositor where it has a way
// (sway: bindings added over its IPC at start and removed at exit; KDE: shortcuts of its
// global shortcut service; GNOME 48 and later: the GlobalShortcuts portal), and on other
// desktops grabbed on XWayland as before. Everywhere
// `kestrio --hotkey NAME` fires them too, for a desktop's own key bindings. Only the session's
// first Kestrio (the one holding the command socket) gets the keystrokes: a second one is refused
// each, as on X11.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "X11Desktop.h"
#include "gnome/GlobalShortcutsPortal.h"

namespace kestrio::wayland {

class ChordWatch;
class HotKeySocket;
class KdeGlobalAccel;
class SwayIpc;

// sway's name of a keystroke ("Ctrl+Shift+m"); empty for a key it has no name for.
std::string SwayKeystroke(uint32_t modifiers, uint32_t vk);
// Whether sway's configuration binds the keystroke already (variables such as $mod read).
bool SwayConfigBinds(const std::string& config, const std::string& keystroke);

class SessionHotKeys final : public x11::HotKeyService {
public:
    // `sway`, `kde`, `portal` and `chord` may be null; at most one of `sway`, `kde` and
    // `portal` is given.
    SessionHotKeys(x11::X11Desktop& desktop, const HotKeySocket& socket, SwayIpc* sway,
                   KdeGlobalAccel* kde, GlobalShortcutsPortal* portal, ChordWatch* chord);
    ~SessionHotKeys() override;
    SessionHotKeys(const SessionHotKeys&) = delete;
    SessionHotKeys& operator=(const SessionHotKeys&) = delete;

    bool Register(WindowHandle window, int id, uint32_t modifiers, uint32_t vk) override;
    bool Unregister(WindowHandle window, int id) override;

    // A binding sway ran: fires the hot key it stands for, if it is one of ours.
    void OnSwayBinding(const std::string& command);
    // A shortcut KDE's service says was pressed: fires the hot key of that action.
    void OnKdeShortcut(const std::string& action);
    // The portal's word that a shortcut's keys went down: fires the hot key of that action.
    void OnPortalActivated(const std::string& action);
    // What the portal bound, later than the hot keys were registered (the user may have been
    // asked): the ones it left out are said on standard error.
    void OnPortalBound(const std::vector<GlobalShortcutsPortal::Bound>& bound);
    // `kestrio --hotkey NAME`: fires the action's hot key; a refusal's text, or empty.
    std::string FireAction(int action);

private:
    struct Registration {
        WindowHandle window;
        int id;
        uint32_t modifiers;
        uint32_t vk;
        std::string keystroke;
        std::string action;  // the action's name, for KDE's service and the portal
    };
    // By keys held now, or by a command (`kestrio --hotkey`) when the keys may be up.
    enum class FiredBy { Keys, Command };
    void Fire(const Registration& registration, FiredBy by);
    const Registration* Named(const std::string& action) const;
    void FireNamed(const std::string& action);
    void WantPortalShortcuts();
    std::string BindingCommand(int id) const;
    std::optional<int> ActionOf(WindowHandle window, int id) const;

    x11::X11Desktop& desktop;
    const HotKeySocket& socket;
    SwayIpc* sway;
    KdeGlobalAccel* kde;
    GlobalShortcutsPortal* portal;
    ChordWatch* chord;
    std::string swayConfig;
    std::vector<Registration> registrations;
};

}  // namespace kestrio::wayland
