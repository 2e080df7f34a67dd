/*
 * Gives a monotonic stopwatch, and holds a displayed time left steady by counting the held value
 * down while fresh estimates stay close to it.
 */
#include "core/files/time_left_hold.h"

#include <QElapsedTimer>

#include <cmath>

namespace kestrova {

Stopwatch startStopwatch()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // The shared timer lives on in every copy of the returned function.
    return [timer] { return std::chrono::microseconds(timer->nsecsElapsed() / 1000); };
}

std::chrono::microseconds TimeLeftHold::show(std::chrono::microseconds estimate)
{
    const auto now = _clock();
    if (_held) {
        const auto remaining = *_held - (now - _heldAt);
        // Example: 100 s held 10 s ago leaves 90 s. An estimate of 105 s is within 18 s of that,
        // so 90 s is shown, while 110 s replaces the held value.
        if (remaining.count() > 0
            && std::abs(double((estimate - remaining).count())) <= tolerance * double(remaining.count()))
            return remaining;
    }
    _held = estimate;
    _heldAt = now;
    return estimate;
}

} // namespace kestrova
