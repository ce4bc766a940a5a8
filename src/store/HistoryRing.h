// Arithmetic of the history ring: serial numbers, slots and the change of capacity.
//
// Every capture since start-up has a serial number; serial n lives in slot
// n mod capacity. These rules are shared by the store, the menu, the list window and the
// balloon, and are kept free of the controller so they can be checked on their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/Platform.h"
#include "shell/SharedText.h"

namespace kestrio::ring {

// The oldest serial a ring of `capacity` slots still holds when its newest is
// `newestSerial`.
int32_t FirstVisibleSerial(int32_t newestSerial, int32_t capacity);

// The slot that holds `serial` in a ring of `capacity` slots.
int32_t SlotOfSerial(int32_t serial, int32_t capacity);

// The serial of the entry in `slot`, given the newest serial, the newest entry's slot and
// the number of slots in use.
int32_t SerialOfSlot(int32_t slot, int32_t newestSerial, int32_t newestSlot, int32_t count);

// `index` brought into 0..size-1 by wrapping around; 0 when there is nothing to wrap in.
int32_t WrapIndex(int32_t index, int32_t size);

// The history as the controller keeps it: texts and capture times, one per slot (the
// vectors' length is the capacity), and the ring's indexes.
struct HistoryRing {
    std::vector<SharedText> texts;
    std::vector<TimeT> times;
    int32_t newest = 0;  // slot of the newest entry
    int32_t count = 0;   // slots in use, counted from slot 0
    int32_t serial = 0;  // serial of the newest entry
    int32_t cursor = 0;  // the browsing cursor, a slot
};

// The ring carried over into `newCapacity` slots (at least 1). The newest entries are kept,
// each in the slot its serial gives in the new ring; the cursor follows its entry, or goes
// to the newest when its entry is dropped.
HistoryRing ResizeHistory(HistoryRing old, int32_t newCapacity);

}  // namespace kestrio::ring
