#pragma once

#include "internal/p2p/random_source.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

namespace ksv::testing {

// Draws the scripted fractions of each bound in turn (0 once they run out)
// and records the bounds it was asked for.
class ScriptedRandomSource final : public RandomSource {
public:
    explicit ScriptedRandomSource(std::vector<double> fractions = {});

    std::chrono::nanoseconds uniformBelow(std::chrono::nanoseconds bound) override;
    std::vector<std::chrono::nanoseconds> bounds() const;

private:
    mutable std::mutex _mutex;
    std::deque<double> _fractions;
    std::vector<std::chrono::nanoseconds> _bounds;
};

} // namespace ksv::testing
