#pragma once

#include "internal/p2p/clock.h"
#include "internal/p2p/error.h"

#include <chrono>

namespace ksv {

// A deadline on a clock: every wait of an operation ends when it passes.
class TimeLimit {
public:
    TimeLimit(Clock &clock, Clock::TimePoint deadline) : _clock(&clock), _deadline(deadline) {}

    static TimeLimit after(std::chrono::nanoseconds duration, Clock &clock = systemClock());

    // The sooner of this limit and `duration` from now.
    TimeLimit within(std::chrono::nanoseconds duration) const;

    Clock &clock() const { return *_clock; }
    Clock::TimePoint deadline() const { return _deadline; }
    bool expired() const { return _clock->now() >= _deadline; }
    std::chrono::nanoseconds remaining() const;
    // The deadline on the real monotonic clock, for socket and timer waits.
    std::chrono::steady_clock::time_point ioDeadline() const;

    static Error expiredError() { return errTimeLimit(); }

private:
    Clock *_clock;
    Clock::TimePoint _deadline;
};

} // namespace ksv
