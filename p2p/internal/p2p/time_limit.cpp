/*
 * Holds a deadline on an injectable Clock. Derived limits never extend it, and ioDeadline turns
 * the time left into a steady_clock point for real waits.
 */
#include "internal/p2p/time_limit.h"

#include <algorithm>

namespace ksv {

TimeLimit TimeLimit::after(std::chrono::nanoseconds duration, Clock &clock)
{
    return TimeLimit(clock, clock.now() + duration);
}

TimeLimit TimeLimit::within(std::chrono::nanoseconds duration) const
{
    return TimeLimit(*_clock, std::min(_deadline, _clock->now() + duration));
}

std::chrono::nanoseconds TimeLimit::remaining() const
{
    const auto left = _deadline - _clock->now();
    return std::max<std::chrono::nanoseconds>(left, std::chrono::nanoseconds::zero());
}

std::chrono::steady_clock::time_point TimeLimit::ioDeadline() const
{
    // Only the time left carries over, so a test clock with 5 s left gives real now plus 5 s.
    return std::chrono::steady_clock::now() + remaining();
}

} // namespace ksv
