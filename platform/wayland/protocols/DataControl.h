// The compositor's clipboard for a client without the focus comes by one of two protocols
// of the same shape: ext_data_control_v1 (wayland-protocols, the one compositors keep) and
// zwlr_data_control_manager_v1 (wlroots', which it came from; KWin 6.5 and later dropped
// it). Both have the same four interfaces with the same messages in the same order, so the
// same arguments travel under the same opcodes: one code path serves both, through this
// table of each protocol's requests and listeners that take any of its objects as a plain
// wl_proxy.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <string_view>

namespace kestrio::wayland {

// What the device tells: a new offer, the selection (an offer or null), that the device is
// gone, the primary selection.
struct DataControlDeviceListener {
    void (*dataOffer)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*selection)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*finished)(void* data, wl_proxy* device);
    void (*primarySelection)(void* data, wl_proxy* device, wl_proxy* offer);
};
struct DataControlOfferListener {
    void (*offer)(void* data, wl_proxy* offer, const char* mime);
};
struct DataControlSourceListener {
    void (*send)(void* data, wl_proxy* source, const char* mime, int32_t fd);
    void (*cancelled)(void* data, wl_proxy* source);
};

struct DataControlProtocol {
    std::string_view name;  // the manager's interface, as the registry names it
    const wl_interface* manager;
    uint32_t version;  // the highest version used
    wl_proxy* (*getDevice)(wl_proxy* manager, wl_seat* seat);
    wl_proxy* (*createSource)(wl_proxy* manager);
    void (*destroyManager)(wl_proxy* manager);
    void (*setSelection)(wl_proxy* device, wl_proxy* source);
    void (*destroyDevice)(wl_proxy* device);
    void (*offer)(wl_proxy* source, const char* mime);
    void (*destroySource)(wl_proxy* source);
    void (*receive)(wl_proxy* offer, const char* mime, int32_t fd);
    void (*destroyOffer)(wl_proxy* offer);
};

// The listeners are the same for both protocols.
void Listen(wl_proxy* device, const DataControlDeviceListener& listener, void* data);
void Listen(wl_proxy* offer, const DataControlOfferListener& listener, void* data);
void Listen(wl_proxy* source, const DataControlSourceListener& listener, void* data);

extern const DataControlProtocol kExtDataControl;
extern const DataControlProtocol kWlrDataControl;
// In the order of preference: where a compositor offers both, the first.
inline constexpr const DataControlProtocol* kDataControlProtocols[] = {&kExtDataControl,
                                                                       &kWlrDataControl};
// The protocol whose manager has this interface name; null for none.
const DataControlProtocol* FindDataControl(std::string_view interface);

}  // namespace kestrio::wayland
