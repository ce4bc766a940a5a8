#include "store/HistoryRing.h"

#include <algorithm>
#include <utility>

namespace kestrio::ring {

int32_t FirstVisibleSerial(int32_t newestSerial, int32_t capacity) {
    return newestSerial >= capacity ? newestSerial - capacity + 1 : 0;
}

int32_t SlotOfSerial(int32_t serial, int32_t capacity) {
    return WrapIndex(serial, capacity);
}

int32_t SerialOfSlot(int32_t slot, int32_t newestSerial, int32_t newestSlot, int32_t count) {
    int32_t serial = newestSerial + (slot - newestSlot);
    if (slot > newestSlot) {
        serial -= count;
    }
    return serial;
}

int32_t WrapIndex(int32_t index, int32_t size) {
    if (size <= 0) {
        return 0;
    }
    const int32_t wrapped = index % size;
    return wrapped < 0 ? wrapped + size : wrapped;
}

HistoryRing ResizeHistory(HistoryRing old, int32_t newCapacity) {
    newCapacity = std::max(newCapacity, 1);
    HistoryRing ring;
    ring.texts.assign(static_cast<size_t>(newCapacity), SharedText());
    ring.times.assign(static_cast<size_t>(newCapacity), 0);
    ring.serial = std::max(old.serial, 0);
    // Serials keep their meaning (the count of captures before the entry), so the slots in
    // use are those of serials 0..serial until the ring is full. After a growth the slots
    // of serials that an earlier, smaller ring had already overwritten stay empty.
    ring.count = std::min(ring.serial + 1, newCapacity);
    ring.newest = SlotOfSerial(ring.serial, newCapacity);

    // The newest entries are the ones worth keeping; a shrink drops the oldest.
    const int32_t firstKept = FirstVisibleSerial(ring.serial, newCapacity);
    const int32_t oldSlots = std::min({old.count, static_cast<int32_t>(old.texts.size()),
                                       static_cast<int32_t>(old.times.size())});
    bool cursorKept = false;
    for (int32_t slot = 0; slot < oldSlots; ++slot) {
        const int32_t serial = SerialOfSlot(slot, old.serial, old.newest, old.count);
        if (serial < firstKept || serial > ring.serial) {
            continue;
        }
        const auto to = static_cast<size_t>(SlotOfSerial(serial, newCapacity));
        ring.texts[to] = std::move(old.texts[static_cast<size_t>(slot)]);
        ring.times[to] = old.times[static_cast<size_t>(slot)];
        if (slot == old.cursor) {
            ring.cursor = static_cast<int32_t>(to);
            cursorKept = true;
        }
    }
    if (!cursorKept) {
        ring.cursor = ring.newest;
    }
    return ring;
}

}  // namespace kestrio::ring
