#pragma once

#include "internal/p2p/clock.h"
#include "internal/p2p/logger.h"
#include "internal/p2p/random_source.h"
#include "internal/p2p/time_limit.h"

#include <chrono>
#include <functional>

namespace ksv {

inline constexpr std::chrono::seconds streamBackoffMin{1};
inline constexpr std::chrono::seconds streamBackoffMax{60};
inline constexpr int streamFailureWarnThreshold = 3;
inline constexpr std::chrono::seconds streamFailureWarnInterval{300};

// Retries a stream attempt until it is done or the limit ends: back-off B
// from 1 s, doubled after an attempt that received nothing (at most 60 s),
// back to 1 s after one that received a message; each wait is B/2 plus a
// uniform jitter below B/2. Repeated refusals (never opened) are logged at
// warning level, at most once per 300 s.
class ReconnectLoop {
public:
    struct AttemptOutcome {
        bool done = false;
        bool messageReceived = false;
        int status = 0; // 101 when the stream opened
    };
    using Attempt = std::function<AttemptOutcome(const TimeLimit &limit)>;

    ReconnectLoop(RandomSource &random, Logger &logger) : _random(random), _logger(logger) {}

    // Success when an attempt was done; the limit's expiry error otherwise.
    Result<void> run(const TimeLimit &limit, const Attempt &attempt);

private:
    RandomSource &_random;
    Logger &_logger;
};

} // namespace ksv
