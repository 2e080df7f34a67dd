#pragma once

#include "platform/time/clock.h"

#include <chrono>
#include <functional>
#include <optional>

namespace kestrova {

// Opens the report sheet when the device is shaken: two acceleration peaks
// (a sample's magnitude reaching 15) within 500 ms, after which peaks are
// ignored for 3 s. A desktop has no motion sensor: starting leaves the
// detector inert, so it never takes samples here.
class ShakeDetector {
public:
    static constexpr double threshold = 15.0;
    static constexpr std::chrono::milliseconds window{500};
    static constexpr std::chrono::seconds cooldown{3};

    ShakeDetector(Clock &clock, std::function<void()> onShake) : _clock(clock), _onShake(std::move(onShake)) {}

    // Does nothing on this platform.
    void start() {}
    void stop();

    // One acceleration sample of a motion source.
    void takeSample(double x, double y, double z);

private:
    void peak(Timestamp at);

    Clock &_clock;
    std::function<void()> _onShake;
    bool _above = false;
    std::optional<Timestamp> _firstPeakAt;
    std::optional<Timestamp> _cooldownUntil;
};

} // namespace kestrova
