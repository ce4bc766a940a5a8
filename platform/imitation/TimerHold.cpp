/*
 * Does the arithmetic of a paused periodic timer: the hold's start fixes a grid, and ending the
 * hold splits the elapsed time into skipped periods and the wait for the next grid point. Skipped
 * periods add up over holds until TakeSkipped clears them.
 */
#include "imitation/TimerHold.h"

#include <algorithm>
#include <utility>

namespace kestrio::imitation {

void TimerHold::Begin(int64_t nowMs) {
    if (held) {
        return;
    }
    held = true;
    heldSinceMs = nowMs;
}

TimerHold::Wake TimerHold::End(int64_t nowMs, uint32_t periodMs) {
    const int64_t period = std::max<int64_t>(periodMs, 1);
    if (!held) {
        return Wake{0, period};
    }
    held = false;
    // A clock that went back counts as no time passed.
    const int64_t elapsed = std::max<int64_t>(nowMs - heldSinceMs, 0);
    const auto periods = static_cast<uint32_t>(elapsed / period);
    skipped += periods;
    // With a period of 100, 250 ms elapsed skip 2 periods and leave 50 ms; exactly 200 leave a
    // full 100, not 0.
    return Wake{periods, period - elapsed % period};
}

TimerHold::Wake TimerHold::Expire(int64_t nowMs, uint32_t periodMs) {
    Wake wake = End(nowMs, periodMs);
    if (wake.periodsSkipped > 0) {
        --wake.periodsSkipped;
        // End has already added this firing to the total, so it comes out of both counts.
        --skipped;
        wake.nextInMs = 0;
    }
    return wake;
}

int64_t TimerHold::PeriodsPassed(int64_t nowMs, uint32_t periodMs) const {
    if (!held) {
        return 0;
    }
    return std::max<int64_t>(nowMs - heldSinceMs, 0) / std::max<int64_t>(periodMs, 1);
}

int64_t TimerHold::NextGridFiringMs(int64_t nowMs, uint32_t periodMs) const {
    return heldSinceMs + (PeriodsPassed(nowMs, periodMs) + 1) * std::max<int64_t>(periodMs, 1);
}

uint32_t TimerHold::TakeSkipped() {
    return std::exchange(skipped, 0);
}

}  // namespace kestrio::imitation
