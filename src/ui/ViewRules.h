// The pure rules of the presentation: how far the cursor is from the window, how opaque
// that makes the window, whether the activation chord is held, how the window is pushed
// back onto the screen, and how the list window's rows and scroll position are made.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/Platform.h"

namespace kestrio::view {

// Two's-complement arithmetic on 32-bit values without the undefined behaviour of signed
// overflow: settings and rectangles come from the data file and may hold any value.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The distance along one axis from a point to the range [low, high]; an edge counts as
// inside.
inline int64_t AxisDistance(int32_t value, int32_t low, int32_t high) {
    if (value < low) {
        return static_cast<int64_t>(low) - value;
    }
    if (value > high) {
        return static_cast<int64_t>(value) - high;
    }
    return 0;
}

// The cursor's distance from the window: the sum of the two axis distances (not the
// straight line), limited to `maximum`.
inline int32_t MouseDistance(Point cursor, const Rect& window, int32_t maximum) {
    const int64_t d = AxisDistance(cursor.x, window.left, window.right) +
                      AxisDistance(cursor.y, window.top, window.bottom);
    return static_cast<int32_t>(std::min<int64_t>(d, maximum));
}

// The opacity in mode none: `alphaMouse` with the cursor on the window, `alphaDefault` at
// `distanceMax` and beyond, linear in between with the fraction dropped toward
// `alphaMouse`. The arithmetic is that of 32-bit registers (a wrapping product, an
// unsigned division) and only the low byte is an opacity, so settings above 255 wrap.
inline uint8_t DistanceOpacity(int32_t alphaDefault, int32_t alphaMouse, int32_t distance,
                               int32_t distanceMax) {
    const auto d = static_cast<uint32_t>(distance);
    const auto x = static_cast<uint32_t>(distanceMax);
    const auto def = static_cast<uint32_t>(alphaDefault);
    const auto mouse = static_cast<uint32_t>(alphaMouse);
    uint32_t a = 0;
    if (d > x) {
        a = def;
    } else if (x == 0) {
        // Only reachable with distance 0 and a zero scale: the cursor is on the window.
        a = mouse;
    } else if (alphaDefault > alphaMouse) {
        a = (def - mouse) * d / x + mouse;
    } else {
        a = mouse - (mouse - def) * d / x;
    }
    return static_cast<uint8_t>(a & 0xFF);
}

// The modifier keys of the activation chord, down or up.
struct ChordKeys {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool win = false;
};

// The chord settings (1 held, 0 not held) match the keys exactly: an extra modifier
// breaks the chord, and a setting other than 0 or 1 never matches.
inline bool ChordMatches(int32_t ctrl, int32_t shift, int32_t alt, int32_t win,
                         const ChordKeys& keys) {
    auto same = [](int32_t setting, bool down) { return setting == (down ? 1 : 0); };
    return same(ctrl, keys.ctrl) && same(shift, keys.shift) && same(alt, keys.alt) &&
           same(win, keys.win);
}

// Keep-on-screen: how far to move a window whose near edge lies before the screen's start
// (positive), or whose far edge lies beyond the screen's end (negative); 0 when it does
// not. Applied in the order near, far, so a window larger than the screen ends with its
// far edge on the screen's end.
inline int32_t ShiftIntoStart(int32_t nearEdge, int32_t screenStart) {
    return nearEdge < screenStart ? WrapSub(screenStart, nearEdge) : 0;
}
inline int32_t ShiftIntoEnd(int32_t farEdge, int32_t screenStart, int32_t screenSize) {
    const int32_t screenEnd = WrapAdd(screenStart, screenSize);
    return farEdge > screenEnd ? WrapSub(screenEnd, farEdge) : 0;
}

// The rows of the list window show at most this much of an entry.
inline constexpr size_t kListRowTextMax = 256;

inline std::u16string_view ListRowText(std::u16string_view text) {
    return text.substr(0, std::min(text.size(), kListRowTextMax));
}

// A list row on one line: line feeds become bars, carriage returns go, tabs become spaces
// and every run of spaces ends as one space.
inline std::u16string CleanListRow(std::u16string_view row) {
    std::u16string out;
    out.reserve(row.size());
    for (const char16_t c : row) {
        char16_t shown = c;
        if (c == u'\n') {
            shown = u'|';
        } else if (c == u'\r') {
            continue;
        } else if (c == u'\t') {
            shown = u' ';
        }
        if (shown == u' ' && !out.empty() && out.back() == u' ') {
            continue;
        }
        out += shown;
    }
    return out;
}

// The serial of the oldest history entry still in the ring.
inline int32_t HistoryFirstSerial(int32_t histSerial, int32_t capacity) {
    return histSerial >= capacity ? histSerial - capacity + 1 : 0;
}

// The row of the history list that shows `slot` when the rows run from serial `first`.
inline int32_t HistoryRow(int32_t slot, int32_t first, int32_t capacity) {
    int64_t row = static_cast<int64_t>(slot) - first;
    if (row < 0 && capacity > 0) {
        row %= capacity;
        if (row < 0) {
            row += capacity;
        }
    }
    return static_cast<int32_t>(row);
}

// The template rows run from the highest index down to 0.
inline int32_t TemplateRow(int32_t index, int32_t capacity) {
    return capacity - 1 - index;
}

// The top row that puts `selected` in the middle of a list `height` pixels high, never
// above the first row. A list box that reports no item height shows the selected row at
// the top instead of dividing by zero.
inline int32_t ListTopIndex(int32_t selected, int32_t height, int32_t itemHeight) {
    if (itemHeight <= 0) {
        return std::max(selected, 0);
    }
    const int32_t top = selected - (height / itemHeight) / 2;
    return std::max(top, 0);
}

// True when the list window goes above the main window: there is more room above it than
// below it on the virtual screen; a tie puts it below.
inline bool ListGoesAbove(const Rect& mainWindow, int32_t virtualTop, int32_t virtualBottom) {
    const int64_t roomAbove = static_cast<int64_t>(mainWindow.top) - virtualTop;
    const int64_t roomBelow = static_cast<int64_t>(virtualBottom) - mainWindow.bottom;
    return roomAbove > roomBelow;
}

// A child placed inside margins that add up to `margins` (not negative): the size left,
// never negative, so a window too small for its margins gives its child no room rather
// than a size the desktop would have to make sense of.
inline int32_t InnerSize(int32_t outer, int32_t margins) {
    return static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(outer) - margins, 0));
}

}  // namespace kestrio::view
