/*
 * Keeps the committed route kind, a candidate kind and the candidate's streak. evaluate commits at
 * once on the first observation or on a repeat of the committed kind; any other kind is counted
 * over consecutive sightings.
 */
#include "core/connection/transport_stability_policy.h"

namespace kestrova {

TransportStabilityPolicy::TransportStabilityPolicy(Rank rank, int upgradeAfter, int downgradeAfter)
    : _rank(std::move(rank)), _upgradeAfter(upgradeAfter), _downgradeAfter(downgradeAfter)
{
}

ConnTransport TransportStabilityPolicy::evaluate(ConnTransport observed, bool hold)
{
    if (!_committed || observed == *_committed)
        return commit(observed);

    // A lower rank is better. With the defaults, a better kind is published on its third check in
    // a row and a worse one on its second. A different kind seen in between restarts the count at
    // one.
    const bool better = _rank(observed) < _rank(*_committed);
    if (_candidate == observed) {
        ++_streak;
    } else {
        _candidate = observed;
        _streak = 1;
    }
    if (_streak < (better ? _upgradeAfter : _downgradeAfter))
        return *_committed;
    // While the route is held the streak keeps growing, so the first unheld check at or past the
    // threshold commits.
    if (hold && better)
        return *_committed;
    return commit(observed);
}

void TransportStabilityPolicy::reset()
{
    _committed.reset();
    _candidate.reset();
    _streak = 0;
}

ConnTransport TransportStabilityPolicy::commit(ConnTransport transport)
{
    _committed = transport;
    _candidate.reset();
    _streak = 0;
    return transport;
}

} // namespace kestrova
