#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace kestrova {

// A monotonic stopwatch: the time elapsed since it started.
using Stopwatch = std::function<std::chrono::microseconds()>;
// One that runs from now on the system's monotonic clock.
Stopwatch startStopwatch();

// Keeps a shown time left from jumping: while fresh estimates stay within 20 %
// of what remains of the held one, the display counts that one down.
class TimeLeftHold {
public:
    explicit TimeLeftHold(Stopwatch clock) : _clock(std::move(clock)) {}

    static constexpr double tolerance = 0.2;

    std::chrono::microseconds show(std::chrono::microseconds estimate);

private:
    Stopwatch _clock;
    std::optional<std::chrono::microseconds> _held;
    std::chrono::microseconds _heldAt{0};
};

} // namespace kestrova
