/*
 * Finds shakes by counting rising edges of acceleration magnitude across the threshold, so a
 * reading that stays high counts as one peak.
 */
#include "core/bugreport/shake_detector.h"

#include <cmath>
#include <utility>

namespace kestrova {

void ShakeDetector::stop()
{
    _above = false;
    _firstPeakAt.reset();
}

void ShakeDetector::takeSample(double x, double y, double z)
{
    const double magnitude = std::sqrt(x * x + y * y + z * z);
    const bool wasAbove = std::exchange(_above, magnitude >= threshold); // NaN counts as below
    if (_above && !wasAbove)
        peak(_clock.now());
}

void ShakeDetector::peak(Timestamp at)
{
    if (_cooldownUntil && at < *_cooldownUntil)
        return;
    // For example, peaks at 0 and 400 ms fire, while a peak at 600 ms becomes a new first peak
    // instead; a gap of exactly 500 ms still fires.
    if (!_firstPeakAt || at - *_firstPeakAt > window) {
        _firstPeakAt = at;
        return;
    }
    _firstPeakAt.reset();
    // stop leaves this cooldown in place.
    _cooldownUntil = at + cooldown;
    _onShake();
}

} // namespace kestrova
