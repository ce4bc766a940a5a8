// KDE's global shortcut service (org.kde.kglobalaccel on the session bus): the hot keys are
// registered as shortcuts of a component "kestrio", and the service tells which one was
// pressed, whatever program has the focus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kestrio::wayland {

// The Qt key code (key and modifier bits, as the service takes it) of a stored keystroke;
// 0 for a key that has no Qt code.
int QtKeyOf(uint32_t modifiers, uint32_t vk);

class KdeGlobalAccel {
public:
    // Null when the session bus has no KDE shortcut service.
    static std::unique_ptr<KdeGlobalAccel> Connect();
    ~KdeGlobalAccel();
    KdeGlobalAccel(const KdeGlobalAccel&) = delete;
    KdeGlobalAccel& operator=(const KdeGlobalAccel&) = delete;

    // Registers the action with the key. False when another component holds the key (the
    // service says so, or gives the action other keys than asked) or the service does not
    // answer; the action is then taken back.
    bool Register(const std::string& action, const std::string& label, int qtKey);
    void Unregister(const std::string& action);
    // Told of each of the component's shortcuts that is pressed.
    std::function<void(const std::string& action)> onPressed;

private:
    class Listener;
    KdeGlobalAccel();
    bool Listen();

    std::unique_ptr<Listener> listener;
    bool listening = false;
};

}  // namespace kestrio::wayland
