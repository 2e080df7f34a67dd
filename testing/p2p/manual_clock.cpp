/*
 * Virtual time under one mutex: sleepUntil jumps forward and logs each wait, advance moves it
 * without logging.
 */
#include "p2p/manual_clock.h"

namespace ksv::testing {

Clock::TimePoint ManualClock::now() const
{
    std::lock_guard lock(_mutex);
    return _now;
}

void ManualClock::sleepUntil(TimePoint until)
{
    std::lock_guard lock(_mutex);
    // A deadline already past logs a zero wait and leaves the time as it is.
    _sleeps.push_back(until > _now ? until - _now : std::chrono::nanoseconds::zero());
    if (until > _now)
        _now = until;
}

void ManualClock::advance(std::chrono::nanoseconds by)
{
    std::lock_guard lock(_mutex);
    _now += by;
}

std::vector<std::chrono::nanoseconds> ManualClock::sleeps() const
{
    std::lock_guard lock(_mutex);
    return _sleeps;
}

} // namespace ksv::testing
