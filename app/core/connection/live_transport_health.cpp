/*
 * Treats a route's liveness as the later of its last answer and last progress, from which silence,
 * the verifying and tear-down checks and the reported gaps are derived.
 */
#include "core/connection/live_transport_health.h"

#include <algorithm>

namespace kestrova {

std::optional<Timestamp> LiveTransportHealth::latest() const
{
    if (_lastAnswer && _lastProgress)
        return std::max(*_lastAnswer, *_lastProgress);
    return _lastAnswer ? _lastAnswer : _lastProgress;
}

// The gap is measured from the later of answer and progress. Example: answer at 10 s, progress at
// 14 s, answer at 15 s gives 1 s.
std::optional<Microseconds> LiveTransportHealth::answered(Timestamp now)
{
    const std::optional<Timestamp> previous = latest();
    _lastAnswer = now;
    if (!previous)
        return std::nullopt;
    return now - *previous;
}

Microseconds LiveTransportHealth::silentFor(Timestamp now) const
{
    const std::optional<Timestamp> last = latest();
    return last ? now - *last : Microseconds::zero();
}

// False for a route never heard from, although silentFor gives zero there.
bool LiveTransportHealth::answeredWithin(Timestamp now) const
{
    const std::optional<Timestamp> last = latest();
    return last && now - *last < verifyingAfter;
}

void LiveTransportHealth::reset()
{
    _lastAnswer.reset();
    _lastProgress.reset();
}

} // namespace kestrova
