/*
 * Keeps the back-off state. arm counts a failure and hands out the stored wait while doubling the
 * next one. connected and tick measure how long a connection has lasted, and reset goes back to
 * the floor.
 */
#include "core/connection/p2p_backoff_policy.h"

#include <algorithm>

namespace kestrova {

P2pBackoffPolicy::P2pBackoffPolicy(Settings settings) : _settings(settings), _nextWait(settings.floor) {}

P2pBackoffPolicy::Duration P2pBackoffPolicy::arm()
{
    _connectedAt.reset();
    ++_failures;
    const Duration wait = _nextWait;
    // With the default settings, arm returns 10, 20, 40, 60 and 60 s. From the fifth failure the
    // cap becomes 300 s, so it then returns 120, 240 and 300 s.
    const Duration cap =
        _failures < _settings.failureCeilingThreshold ? _settings.ceiling : _settings.raisedCeiling;
    _nextWait = std::min(wait * 2, cap);
    return wait;
}

void P2pBackoffPolicy::connected(Timestamp now)
{
    if (!_connectedAt)
        _connectedAt = now;
}

void P2pBackoffPolicy::tick(Timestamp now)
{
    if (_connectedAt && now - *_connectedAt >= _settings.survivalThreshold)
        reset();
}

void P2pBackoffPolicy::reset()
{
    _nextWait = _settings.floor;
    _failures = 0;
    _connectedAt.reset();
}

} // namespace kestrova
