#include "SessionHotKeys.h"

#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "ChordWatch.h"
#include "HotKeySocket.h"
#include "KeyTable.h"
#include "kde/KdeGlobalAccel.h"
#include "sway/SwayIpc.h"

namespace kestrio::wayland {

namespace {

// How KDE's shortcut settings and GNOME's portal name each action, in the hot keys' index order.
constexpr const char* kHotKeyLabels[] = {"History prior", "History next", "Template prior",
                                         "Template next", "Menu",         "Get focus"};
static_assert(std::size(kHotKeyLabels) == std::size(kHotKeyNames));

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A keystroke as a set of sway's canonical names, for comparing two spellings.
std::set<std::string> Canonical(const std::string& keystroke) {
    static const std::map<std::string, std::string> aliases = {
        {"control", "ctrl"}, {"alt", "mod1"}, {"super", "mod4"}, {"logo", "mod4"}};
    std::set<std::string> parts;
    std::stringstream split(keystroke);
    for (std::string part; std::getline(split, part, '+');) {
        part = Lower(part);
        if (auto alias = aliases.find(part); alias != aliases.end()) {
            part = alias->second;
        }
        parts.insert(part);
    }
    return parts;
}

}  // namespace

std::string SwayKeystroke(uint32_t modifiers, uint32_t vk) {
    const std::optional<x11::KeySym> keysym = x11::KeySymOfVk(vk);
    if (!keysym) {
        return {};
    }
    char name[64] = {};
    if (xkb_keysym_get_name(*keysym, name, sizeof name) <= 0) {
        return {};
    }
    std::string keystroke;
    if (modifiers & Mod::Control) {
        keystroke += "Ctrl+";
    }
    if (modifiers & Mod::Shift) {
        keystroke += "Shift+";
    }
    if (modifiers & Mod::Alt) {
        keystroke += "Mod1+";
    }
    if (modifiers & Mod::Win) {
        keystroke += "Mod4+";
    }
    return keystroke + name;
}

bool SwayConfigBinds(const std::string& config, const std::string& keystroke) {
    const std::set<std::string> wanted = Canonical(keystroke);
    std::map<std::string, std::string> variables;
    std::istringstream lines(config);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "set") {
            std::string name, value;
            words >> name >> value;
            variables[name] = value;
            continue;
        }
        if (verb != "bindsym") {
            continue;
        }
        std::string key;
        while (words >> key && key.rfind("--", 0) == 0) {
        }
        // Variables stand for their values ($mod+Up).
        for (const auto& [name, value] : variables) {
            for (size_t at; (at = key.find(name)) != std::string::npos;) {
                key.replace(at, name.size(), value);
            }
        }
        if (Canonical(key) == wanted) {
            return true;
        }
    }
    return false;
}

SessionHotKeys::SessionHotKeys(x11::X11Desktop& desktop, const HotKeySocket& socket, SwayIpc* sway,
                               KdeGlobalAccel* kde, GlobalShortcutsPortal* portal,
                               ChordWatch* chord)
    : desktop(desktop), socket(socket), sway(sway), kde(kde), portal(portal), chord(chord) {
    if (sway) {
        swayConfig = sway->Config().value_or("");
    }
}

SessionHotKeys::~SessionHotKeys() {
    // The bindings added at start go with the program (the portal's with its session).
    for (const Registration& registration : registrations) {
        if (sway) {
            sway->Command("unbindsym " + registration.keystroke);
        } else if (kde) {
            kde->Unregister(registration.action);
        }
    }
}

std::string SessionHotKeys::BindingCommand(int id) const {
    return "nop kestrio-hotkey " + std::to_string(getpid()) + " " + std::to_string(id);
}

std::optional<int> SessionHotKeys::ActionOf(WindowHandle window, int id) const {
    for (size_t action = 0; action < std::size(kHotKeyNames); ++action) {
        if (desktop.SendMessage(window, Msg::GetHotKeyOfAction, action, 0) == id) {
            return static_cast<int>(action);
        }
    }
    return std::nullopt;
}

bool SessionHotKeys::Register(WindowHandle window, int id, uint32_t modifiers, uint32_t vk) {
    if (!socket.Primary()) {
        return false;  // another Kestrio of this session has the hot keys
    }
    const std::string keystroke = SwayKeystroke(modifiers, vk);
    if (keystroke.empty()) {
        return false;
    }
    for (const Registration& other : registrations) {
        if ((other.window == window && other.id == id) ||
            Canonical(other.keystroke) == Canonical(keystroke)) {
            return false;
        }
    }
    std::string actionName;
    if (sway) {
        // A keystroke the user bound in sway's configuration stays the user's.
        if (SwayConfigBinds(swayConfig, keystroke)) {
            return false;
        }
        const auto done = sway->Command("bindsym " + keystroke + " " + BindingCommand(id));
        if (!done || done->empty() || !done->front()) {
            return false;
        }
    } else if (kde) {
        // KDE's service names shortcuts by action: the keystroke is the action's hot key.
        const std::optional<int> action = ActionOf(window, id);
        const int qtKey = QtKeyOf(modifiers, vk);
        if (!action || qtKey == 0) {
            return false;
        }
        actionName = kHotKeyNames[*action];
        if (!kde->Register(actionName, kHotKeyLabels[*action], qtKey)) {
            return false;
        }
    } else if (portal) {
        // The portal too names shortcuts by action. It binds them all at once, later (the
        // user may be asked): what it leaves out is said then.
        const std::optional<int> action = ActionOf(window, id);
        if (!action || PortalTrigger(modifiers, vk).empty()) {
            return false;
        }
        actionName = kHotKeyNames[*action];
    } else if (!desktop.Keyboard().Register(window, id, modifiers, vk)) {
        return false;
    }
    registrations.push_back({window, id, modifiers, vk, keystroke, actionName});
    if (portal) {
        WantPortalShortcuts();
    }
    return true;
}

bool SessionHotKeys::Unregister(WindowHandle window, int id) {
    auto it = std::find_if(registrations.begin(), registrations.end(),
                           [&](const Registration& r) { return r.window == window && r.id == id; });
    if (it == registrations.end()) {
        return false;
    }
    if (sway) {
        sway->Command("unbindsym " + it->keystroke);
    } else if (kde) {
        kde->Unregister(it->action);
    } else if (!portal) {
        desktop.Keyboard().Unregister(window, id);
    }
    registrations.erase(it);
    if (portal) {
        WantPortalShortcuts();
    }
    return true;
}

void SessionHotKeys::OnSwayBinding(const std::string& command) {
    for (const Registration& registration : registrations) {
        if (command == BindingCommand(registration.id)) {
            const Registration fired = registration;  // the hot key may re-register
            Fire(fired, FiredBy::Keys);
            return;
        }
    }
}

const SessionHotKeys::Registration* SessionHotKeys::Named(const std::string& action) const {
    for (const Registration& registration : registrations) {
        if (!action.empty() && registration.action == action) {
            return &registration;
        }
    }
    return nullptr;
}

void SessionHotKeys::FireNamed(const std::string& action) {
    if (const Registration* registration = Named(action)) {
        const Registration fired = *registration;  // the hot key may re-register
        Fire(fired, FiredBy::Keys);
    }
}

void SessionHotKeys::OnKdeShortcut(const std::string& action) {
    FireNamed(action);
}

void SessionHotKeys::OnPortalActivated(const std::string& action) {
    FireNamed(action);
}

void SessionHotKeys::OnPortalBound(const std::vector<GlobalShortcutsPortal::Bound>& bound) {
    for (const Registration& registration : registrations) {
        const bool given = std::any_of(bound.begin(), bound.end(), [&](const auto& shortcut) {
            return shortcut.id == registration.action;
        });
        if (!given) {
            std::fprintf(stderr,
                         "kestrio: the desktop did not bind the hot key %s (%s); "
                         "'kestrio --hotkey %s' still fires it\n",
                         registration.action.c_str(),
                         PortalTrigger(registration.modifiers, registration.vk).c_str(),
                         registration.action.c_str());
        }
    }
}

void SessionHotKeys::WantPortalShortcuts() {
    std::vector<GlobalShortcutsPortal::Shortcut> shortcuts;
    for (const Registration& registration : registrations) {
        const std::optional<int> action = HotKeyIndexOf(registration.action);
        shortcuts.push_back({registration.action, action ? kHotKeyLabels[*action] : "",
                             PortalTrigger(registration.modifiers, registration.vk)});
    }
    portal->Want(std::move(shortcuts));
}

std::string SessionHotKeys::FireAction(int action) {
    if (desktop.MainWindow() == kNoWindow || action < 0) {
        return "Kestrio is not ready";
    }
    const auto code = static_cast<int32_t>(desktop.SendMessage(
        desktop.MainWindow(), Msg::GetHotKeyOfAction, static_cast<uintptr_t>(action), 0));
    for (const Registration& registration : registrations) {
        if (registration.id == code && code != 0) {
            const Registration fired = registration;
            Fire(fired, FiredBy::Command);
            return {};
        }
    }
    return code == 0 ? "this hot key is off in Kestrio's settings"
                     : "this hot key is not registered (see Kestrio's messages)";
}

void SessionHotKeys::Fire(const Registration& registration, FiredBy by) {
    if (chord && by == FiredBy::Command) {
        // Whatever ran the command, its keys may be up by now (GNOME runs a shortcut's
        // command on the release): the chord counts as pressed and let go of, so that the
        // next ticks see it held once and then released, and hide what the hot key shows.
        chord->Tap(static_cast<uint32_t>(
            desktop.SendMessage(registration.window, Msg::GetChordModifiers, 0, 0)));
    } else if (chord) {
        // The keys are held right now. Where the X server does not see them (a native
        // program has the focus), the chord's release is learned from the compositor.
        // The server's key state is read without taking its "pressed since" bits, which
        // are the tick's.
        const bool xSeesKeys = desktop.ServerKeyDown(Vk::Control) ||
                               desktop.ServerKeyDown(Vk::Shift) || desktop.ServerKeyDown(Vk::Menu);
        if (chord->Watching() || !xSeesKeys) {
            chord->Begin(registration.modifiers);
        }
    }
    desktop.DeliverHotKey(registration.window, registration.id, registration.modifiers,
                          registration.vk);
}

}  // namespace kestrio::wayland
