#pragma once

#include <chrono>

namespace ksv {

// Monotonic time and blocking waits, injectable so that long waits (back-off
// between signalling attempts) can be checked without sleeping.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Blocks the calling thread until `until` (returns at once when it passed).
    virtual void sleepUntil(TimePoint until) = 0;
};

// The real monotonic clock.
Clock &systemClock();

} // namespace ksv
