/*
 * Replays scripted fractions as the random delays so tests get known values, and records every
 * bound requested. One mutex guards both the queue and the record.
 */
#include "p2p/scripted_random_source.h"

namespace ksv::testing {

ScriptedRandomSource::ScriptedRandomSource(std::vector<double> fractions) : _fractions(fractions.begin(), fractions.end())
{
}

std::chrono::nanoseconds ScriptedRandomSource::uniformBelow(std::chrono::nanoseconds bound)
{
    std::lock_guard lock(_mutex);
    _bounds.push_back(bound);
    double fraction = 0;
    if (!_fractions.empty()) {
        fraction = _fractions.front();
        _fractions.pop_front();
    }
    // The result is truncated toward zero: a 10 ms bound with fraction 0.25 gives 2.5 ms, and with
    // no fractions left it gives 0.
    return std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(double(bound.count()) * fraction));
}

std::vector<std::chrono::nanoseconds> ScriptedRandomSource::bounds() const
{
    std::lock_guard lock(_mutex);
    return _bounds;
}

} // namespace ksv::testing
