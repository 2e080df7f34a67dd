#pragma once

#include "internal/p2p/clock.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace ksv::testing {

// Virtual monotonic time: a sleep moves the clock to its end at once and is
// recorded, so tests see every wait without waiting.
class ManualClock final : public Clock {
public:
    TimePoint now() const override;
    void sleepUntil(TimePoint until) override;

    void advance(std::chrono::nanoseconds by);
    std::vector<std::chrono::nanoseconds> sleeps() const;

private:
    mutable std::mutex _mutex;
    TimePoint _now{std::chrono::hours(1000)};
    std::vector<std::chrono::nanoseconds> _sleeps;
};

} // namespace ksv::testing
