// A periodic timer's hold (Platform::HoldTimer): while nothing happens the timer does not
// fire, and when it wakes it is as though it had fired all along. The hold begins on a
// firing, so the firings it skips and the next one lie on the period's grid from that firing:
// the timer comes back on its grid, and the whole periods skipped are kept for the program to
// take (Platform::TakeHeldTicks).
#pragma once

#include <cstdint>

namespace kestrio::imitation {

class TimerHold {
public:
    struct Wake {
        uint32_t periodsSkipped = 0;  // whole periods that passed during the hold
        int64_t nextInMs = 0;         // from the wake-up to the next firing on the grid
    };

    bool Held() const { return held; }
    // Begins a hold at `nowMs`, a moment the timer fired. No effect while held.
    void Begin(int64_t nowMs);
    // Ends the hold at `nowMs`: the periods skipped are counted, and the timer's next firing
    // is 1 to periodMs from now. Nothing skipped, and a full period, when not held.
    Wake End(int64_t nowMs, uint32_t periodMs);
    // Ends the hold at its limit, `nowMs` the moment of a firing the program has work for:
    // that firing is not counted as skipped but comes at once, from the same wake-up.
    Wake Expire(int64_t nowMs, uint32_t periodMs);
    // While held: the whole periods passed by `nowMs`, and the moment of the firing after it
    // that the hold skips.
    int64_t PeriodsPassed(int64_t nowMs, uint32_t periodMs) const;
    int64_t NextGridFiringMs(int64_t nowMs, uint32_t periodMs) const;
    // The periods skipped by the holds that ended since the last call.
    uint32_t TakeSkipped();

private:
    bool held = false;
    int64_t heldSinceMs = 0;
    uint32_t skipped = 0;
};

}  // namespace kestrio::imitation
