// The GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts, GNOME 48 and later):
// the desktop's way for a program to own keystrokes whatever program has the focus. The
// program opens a session, binds its shortcuts in it once (the desktop asks the user the
// first time, and remembers the answer per application), and is told of each press
// (Activated). Its release (Deactivated) is not listened to: mutter keeps XWayland's key
// state in step, and the chord is read there as on X11. The portal knows a program by its
// application id; one that runs outside a sandbox says its id through the host registry
// before any other call, on a bus connection of its own (the portal fixes a connection's id
// at its first call, and Qt's shared connection may have asked the portal something
// already).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrio::wayland {

// The program's application id: its desktop entry is named after it.
inline constexpr char kAppId[] = "org.kestrio.Kestrio";

// The portal's trigger for a stored keystroke, as the XDG shortcuts specification writes one
// ("CTRL+SHIFT+m", "CTRL+Up", "ALT+LOGO+F5"): modifiers in capitals, then the key's xkb
// name. Empty for a key that has no name.
std::string PortalTrigger(uint32_t modifiers, uint32_t vk);

class GlobalShortcutsPortal {
public:
    struct Shortcut {
        std::string id;
        std::string description;
        std::string trigger;
        bool operator==(const Shortcut&) const = default;
    };
    struct Bound {
        std::string id;
        std::string trigger;  // what the desktop says triggers it, for the user to read
    };

    // Null when the session bus has no GlobalShortcuts portal.
    static std::unique_ptr<GlobalShortcutsPortal> Connect();
    ~GlobalShortcutsPortal();
    GlobalShortcutsPortal(const GlobalShortcutsPortal&) = delete;
    GlobalShortcutsPortal& operator=(const GlobalShortcutsPortal&) = delete;

    // The shortcuts the program wants: bound once the event loop turns, in a session of
    // their own (a session binds once; the one before is closed). An empty list closes it.
    void Want(std::vector<Shortcut> shortcuts);

    // A shortcut's keys went down.
    std::function<void(const std::string& id)> onActivated;
    // What the portal bound of the wanted ones (the user may leave some out or change their
    // keys; nothing when it refused or could not be asked). Its answer's code is no guide:
    // GNOME's is 2 ("ended in some other way") with every shortcut bound.
    std::function<void(const std::vector<Bound>& bound)> onBound;

private:
    class Listener;
    GlobalShortcutsPortal();
    void Sync();
    void Created(uint32_t response, const std::string& session);
    void Answered(const std::vector<Bound>& bound);
    void CloseSession();
    void Failed(const std::string& why);

    std::unique_ptr<Listener> listener;
    std::vector<Shortcut> wanted;
    std::string session;              // the open session's object path
    std::vector<Shortcut> inSession;  // what it was asked to bind
    bool busy = false;       // a request is out; its answer syncs again if the wish changed
    bool scheduled = false;  // a Sync is due when the event loop turns
    bool dirty = false;      // the wish changed since the request went out
    unsigned requests = 0;   // numbers the request tokens
};

}  // namespace kestrio::wayland
