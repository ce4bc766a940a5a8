/*
 * Serves both clipboard protocols with one set of types: each protocol's generated request
 * functions are wrapped in a table of plain function pointers, and its events go to shared
 * listener structs. A caller gets a table from FindDataControl by the interface name, makes its
 * objects through that table and hands each to the matching Listen overload. An object has to stay
 * with the table that made it, because the wrappers cast the wl_proxy back to that protocol's own
 * type. Requests go through the table, while Listen needs none, since the listeners have one
 * layout for both.
 */
#include "DataControl.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace kestrio::wayland {

namespace {

// A listener is an array of function pointers in the order of the interface's events; the
// protocol's own listener types and these have the same layout.
template <class Generic, class Own>
void AddListener(wl_proxy* proxy, const Generic& listener, void* data) {
    // Compares the number of function pointers only; that they stand in the same order has to be
    // kept by hand in DataControl.h.
    static_assert(sizeof(Generic) == sizeof(Own), "the listeners differ");
    // libwayland keeps the pointer and does not copy the struct, so the listener must live as long
    // as the proxy. The const_cast is there because the C function takes a non-const pointer.
    wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Generic*>(&listener)),
                          data);
}

}  // namespace

// Each protocol's requests, from wayland-scanner's functions, on its objects as wl_proxy.
#define KESTRIO_DATA_CONTROL(P, highest)                                                         \
    {                                                                                            \
        P##_manager_v1_interface.name, &P##_manager_v1_interface, highest,                       \
            [](wl_proxy* m, wl_seat* seat) {                                                     \
                return reinterpret_cast<wl_proxy*>(                                              \
                    P##_manager_v1_get_data_device(reinterpret_cast<P##_manager_v1*>(m), seat)); \
            },                                                                                   \
            [](wl_proxy* m) {                                                                    \
                return reinterpret_cast<wl_proxy*>(                                              \
                    P##_manager_v1_create_data_source(reinterpret_cast<P##_manager_v1*>(m)));    \
            },                                                                                   \
            [](wl_proxy* m) { P##_manager_v1_destroy(reinterpret_cast<P##_manager_v1*>(m)); },   \
            [](wl_proxy* d, wl_proxy* s) {                                                       \
                P##_device_v1_set_selection(reinterpret_cast<P##_device_v1*>(d),                 \
                                            reinterpret_cast<P##_source_v1*>(s));                \
            },                                                                                   \
            [](wl_proxy* d) { P##_device_v1_destroy(reinterpret_cast<P##_device_v1*>(d)); },     \
            [](wl_proxy* s, const char* mime) {                                                  \
                P##_source_v1_offer(reinterpret_cast<P##_source_v1*>(s), mime);                  \
            },                                                                                   \
            [](wl_proxy* s) { P##_source_v1_destroy(reinterpret_cast<P##_source_v1*>(s)); },     \
            [](wl_proxy* o, const char* mime, int32_t fd) {                                      \
                P##_offer_v1_receive(reinterpret_cast<P##_offer_v1*>(o), mime, fd);              \
            },                                                                                   \
            [](wl_proxy* o) { P##_offer_v1_destroy(reinterpret_cast<P##_offer_v1*>(o)); },       \
    }

// P is pasted into each name, so ext_data_control gives ext_data_control_manager_v1_interface,
// ext_data_control_device_v1_set_selection and so on. The name field is read from the generated
// interface at start-up, so static initializers in other files must not count on these tables
// being filled.
const DataControlProtocol kExtDataControl = KESTRIO_DATA_CONTROL(ext_data_control, 1);
// Version 2 brings the primary selection, which the program leaves alone but is told of.
const DataControlProtocol kWlrDataControl = KESTRIO_DATA_CONTROL(zwlr_data_control, 2);

#undef KESTRIO_DATA_CONTROL

// Listen checks its structs against the ext types only; these three assertions carry that check
// over to the zwlr types.
static_assert(sizeof(ext_data_control_device_v1_listener) ==
              sizeof(zwlr_data_control_device_v1_listener));
static_assert(sizeof(ext_data_control_offer_v1_listener) ==
              sizeof(zwlr_data_control_offer_v1_listener));
static_assert(sizeof(ext_data_control_source_v1_listener) ==
              sizeof(zwlr_data_control_source_v1_listener));

// The three overloads differ in the listener type alone, and that type has to fit what the proxy
// really is: a wl_proxy does not show it to the compiler. libwayland aborts on an event whose slot
// is null, so all four slots need a function.
void Listen(wl_proxy* device, const DataControlDeviceListener& listener, void* data) {
    AddListener<DataControlDeviceListener, ext_data_control_device_v1_listener>(device, listener,
                                                                                data);
}

void Listen(wl_proxy* offer, const DataControlOfferListener& listener, void* data) {
    AddListener<DataControlOfferListener, ext_data_control_offer_v1_listener>(offer, listener,
                                                                              data);
}

// The send slot receives an open file descriptor, which its handler has to close.
void Listen(wl_proxy* source, const DataControlSourceListener& listener, void* data) {
    AddListener<DataControlSourceListener, ext_data_control_source_v1_listener>(source, listener,
                                                                                data);
}

// Compares the text, not the pointer, so any copy of the name will do. The result points to a
// static table and is not to be freed.
const DataControlProtocol* FindDataControl(std::string_view interface) {
    for (const DataControlProtocol* protocol : kDataControlProtocols) {
        if (protocol->name == interface) {
            return protocol;
        }
    }
    return nullptr;
}

}  // namespace kestrio::wayland
