/*
 * Throttles a transfer's progress hook by growing byte count and by wall-clock time.
 */
#include "core/files/transfer_progress.h"

namespace kestrova {

void TransferProgress::operator()(qint64 bytes)
{
    // Counts that do not grow neither call the hook nor restart the one-second interval.
    if (bytes <= _highest)
        return;
    _highest = bytes;
    const Timestamp now = _clock.now();
    if (_lastReport && now - *_lastReport < std::chrono::seconds(1))
        return;
    _lastReport = now;
    _hook(_uri);
}

} // namespace kestrova
