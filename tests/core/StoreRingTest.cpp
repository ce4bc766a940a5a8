// The history ring's arithmetic, on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "shell/Text.h"
#include "store/HistoryRing.h"

namespace kestrio::ring {
namespace {

std::u16string EntryText(int32_t serial) {
    return FromUtf8("entry " + std::to_string(serial));
}
TimeT EntryTime(int32_t serial) {
    return 1000 + serial;
}

// A ring of `capacity` slots after `captures` captures filed since start-up, each slot
// holding the text and time of the serial that lives there.
HistoryRing Filled(int32_t capacity, int32_t captures) {
    HistoryRing ring;
    ring.texts.assign(static_cast<size_t>(capacity), std::u16string());
    ring.times.assign(static_cast<size_t>(capacity), 0);
    ring.serial = captures;
    ring.count = std::min(captures + 1, capacity);
    ring.newest = captures % capacity;
    for (int32_t s = FirstVisibleSerial(captures, capacity); s <= captures; ++s) {
        ring.texts[static_cast<size_t>(s % capacity)] = EntryText(s);
        ring.times[static_cast<size_t>(s % capacity)] = EntryTime(s);
    }
    ring.cursor = ring.newest;
    return ring;
}

TEST(HistoryRingTest, FirstVisibleSerial) {
    struct Case {
        int32_t newestSerial, capacity, first;
    } cases[] = {
        {0, 32, 0},  {5, 32, 0}, {31, 32, 0}, {32, 32, 1},
        {40, 32, 9}, {0, 1, 0},  {7, 1, 7},   {300, 256, 45},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstVisibleSerial(c.newestSerial, c.capacity), c.first)
            << c.newestSerial << " in " << c.capacity;
    }
}

TEST(HistoryRingTest, SerialOfSlot) {
    struct Case {
        int32_t slot, newestSerial, newestSlot, count, serial;
    } cases[] = {
        {0, 0, 0, 1, 0},     // the tip text alone
        {3, 5, 5, 6, 3},     // not yet full: slot and serial agree
        {8, 40, 8, 32, 40},  // full at 32 after 40 captures: newest in slot 8
        {9, 40, 8, 32, 9},   // the oldest, just after the newest
        {31, 40, 8, 32, 31}, {0, 40, 8, 32, 32}, {0, 7, 0, 1, 7},  // capacity 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SerialOfSlot(c.slot, c.newestSerial, c.newestSlot, c.count), c.serial)
            << "slot " << c.slot;
        // Serial n lives in slot n mod capacity.
        EXPECT_EQ(SlotOfSerial(c.serial, c.count), c.slot);
    }
}

TEST(HistoryRingTest, WrapIndex) {
    EXPECT_EQ(WrapIndex(-1, 4), 3);
    EXPECT_EQ(WrapIndex(4, 4), 0);
    EXPECT_EQ(WrapIndex(2, 4), 2);
    EXPECT_EQ(WrapIndex(-9, 4), 3);
    EXPECT_EQ(WrapIndex(-1, 1), 0);
    EXPECT_EQ(WrapIndex(5, 0), 0);
}

// Every change of capacity must leave a ring the rest of the program can read: serial n in
// slot n mod capacity for every visible serial, the newest entries kept, the indexes in
// range, and the cursor on its entry when that entry survives.
TEST(HistoryRingTest, ResizeKeepsNewestEntriesInTheirSerialSlots) {
    struct Case {
        int32_t oldCapacity, captures, cursorSerial, newCapacity;
    } cases[] = {
        {32, 0, 0, 10},      // only the tip text
        {32, 5, 2, 10},      // not full, everything fits
        {32, 5, 2, 3},       // not full, shrink drops the oldest (cursor dropped)
        {32, 5, 4, 3},       // cursor survives the shrink
        {32, 40, 20, 64},    // full, grows: serials 9..40 keep, 0..8 were long gone
        {32, 40, 9, 16},     // full, shrinks: the oldest go, the cursor with them
        {32, 40, 30, 16},    // the cursor survives in a new slot
        {32, 40, 40, 1},     // down to one slot: only the newest
        {1, 7, 7, 32},       // from one slot up
        {256, 300, 299, 1},  // the largest ring to the smallest
        {3, 2, 1, 5},        // not full, grows
        {5, 12, 11, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.oldCapacity << " slots after " << c.captures << " captures, cursor on "
                     << c.cursorSerial << ", to " << c.newCapacity);
        HistoryRing old = Filled(c.oldCapacity, c.captures);
        old.cursor = SlotOfSerial(c.cursorSerial, c.oldCapacity);
        const int32_t oldFirst = FirstVisibleSerial(c.captures, c.oldCapacity);

        const HistoryRing ring = ResizeHistory(old, c.newCapacity);

        ASSERT_EQ(ring.texts.size(), static_cast<size_t>(c.newCapacity));
        ASSERT_EQ(ring.times.size(), static_cast<size_t>(c.newCapacity));
        EXPECT_EQ(ring.serial, c.captures);
        EXPECT_LE(0, ring.newest);
        EXPECT_LT(ring.newest, ring.count);
        EXPECT_LE(ring.count, c.newCapacity);
        EXPECT_LE(0, ring.cursor);
        EXPECT_LT(ring.cursor, ring.count);
        // histCount is histSerial + 1 until the ring is full.
        EXPECT_EQ(ring.count, std::min(c.captures + 1, c.newCapacity));

        const int32_t first = FirstVisibleSerial(c.captures, c.newCapacity);
        for (int32_t s = first; s <= c.captures; ++s) {
            const auto slot = static_cast<size_t>(SlotOfSerial(s, c.newCapacity));
            EXPECT_EQ(
                SerialOfSlot(static_cast<int32_t>(slot), ring.serial, ring.newest, ring.count), s);
            if (s >= oldFirst) {
                EXPECT_EQ(ring.texts[slot], EntryText(s)) << "serial " << s;
                EXPECT_EQ(ring.times[slot], EntryTime(s)) << "serial " << s;
            } else {
                // Overwritten before the change: nothing to bring back.
                EXPECT_EQ(ring.texts[slot], u"") << "serial " << s;
                EXPECT_EQ(ring.times[slot], 0) << "serial " << s;
            }
        }
        EXPECT_EQ(ring.texts[static_cast<size_t>(ring.newest)], EntryText(c.captures));
        const int32_t expectedCursorSerial = c.cursorSerial >= first ? c.cursorSerial : c.captures;
        EXPECT_EQ(ring.texts[static_cast<size_t>(ring.cursor)], EntryText(expectedCursorSerial));
    }
}

TEST(HistoryRingTest, ResizeBelowOneKeepsOneSlot) {
    const HistoryRing ring = ResizeHistory(Filled(4, 6), 0);
    ASSERT_EQ(ring.texts.size(), 1u);
    EXPECT_EQ(ring.texts[0], EntryText(6));
    EXPECT_EQ(ring.count, 1);
    EXPECT_EQ(ring.newest, 0);
}

}  // namespace
}  // namespace kestrio::ring
