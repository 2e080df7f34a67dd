#pragma once

#include "internal/p2p/clock.h"
#include "internal/p2p/logger.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ksv {

// The stages of a connect attempt, in the order they are marked.
inline constexpr std::array<std::string_view, 8> connectStages = {
    "gather", "seal", "offer", "await_answer", "open_answer", "punch", "dial", "loopback"};

// Each completed stage with its whole milliseconds, in marking order.
using StageTimings = std::vector<std::pair<std::string, std::int64_t>>;

// Times the stages of one attempt: each mark takes the time since the last.
class StageTimer {
public:
    explicit StageTimer(Clock &clock);

    void mark(std::string_view stage);
    StageTimings millis() const;

    // "p2p: connect timing" at information level: session (8 characters),
    // outcome, failed_at (when there is one), then each completed stage.
    void logTiming(Logger &logger, std::string_view sessionId, std::string_view outcome,
                   std::string_view failedStage) const;

private:
    Clock &_clock;
    Clock::TimePoint _last;
    std::vector<std::string> _stages;
    std::vector<std::chrono::nanoseconds> _durs;
};

} // namespace ksv
