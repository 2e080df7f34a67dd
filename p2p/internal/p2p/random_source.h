#pragma once

#include <chrono>

namespace ksv {

// Uniform random durations for the jitter of retry waits; injectable so that
// tests know the waits exactly.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A duration drawn uniformly from [0, bound); zero when bound is not positive.
    virtual std::chrono::nanoseconds uniformBelow(std::chrono::nanoseconds bound) = 0;
};

RandomSource &systemRandomSource();

} // namespace ksv
