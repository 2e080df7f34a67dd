/*
 * Keeps a map from each transfer key to an at-boundary flag, plus two progress timestamps that are
 * compared against the clock. pieceStarted and pieceEnded flip the flag, and progressed feeds the
 * timestamps read by held and _receiveHeld. A LAN move put off with putOffLanSwitch is released by
 * pieceEnded or cleared by stopped.
 */
#include "core/connection/transfer_holds.h"

#include "platform/time/clock.h"

#include <algorithm>

namespace kestrova {

bool TransferHolds::pieceEnded(Key key)
{
    // An unknown key is not added here; the pending switch is still re-checked.
    if (const auto found = _transfers.find(key); found != _transfers.end())
        found->second = true;
    if (!_lanSwitchPending || !lanSwitchable())
        return false;
    _lanSwitchPending = false;
    return true;
}

bool TransferHolds::stopped(Key key)
{
    _transfers.erase(key);
    // Erasing a key that is not registered does nothing.
    if (!_transfers.empty() || _receiveHeld())
        return false;
    _lastProgress.reset();
    _lanSwitchPending = false;
    return true;
}

void TransferHolds::progressed(bool confirmed)
{
    const Timestamp now = _clock.now();
    _lastProgress = now;
    if (confirmed)
        _lastConfirmedProgress = now;
}

bool TransferHolds::held() const
{
    // With the 10 s window, progress at t=0 holds the route until just before t=10 s.
    return _lastProgress && _clock.now() - *_lastProgress < holdWindow;
}

bool TransferHolds::lanSwitchable() const
{
    if (_transfers.empty() || _receiveHeld())
        return false;
    // An empty map was already rejected above, so all_of never passes on an empty set.
    return std::all_of(_transfers.begin(), _transfers.end(), [](const auto &entry) { return entry.second; });
}

void TransferHolds::reset()
{
    _lastProgress.reset();
    _lastConfirmedProgress.reset();
    for (auto &[key, atBoundary] : _transfers)
        atBoundary = false;
    _lanSwitchPending = false;
}

bool TransferHolds::_receiveHeld() const
{
    return _lastConfirmedProgress && _clock.now() - *_lastConfirmedProgress < holdWindow;
}

} // namespace kestrova
