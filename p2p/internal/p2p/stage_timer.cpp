/*
 * Records named connect stages as the time between consecutive marks on the given clock, then
 * reports them in whole milliseconds or logs them as one information record.
 */
#include "internal/p2p/stage_timer.h"

#include "internal/p2p/redaction.h"

#include <cstdio>

namespace ksv {
namespace {

// "12.345ms"
std::string formatDuration(std::chrono::nanoseconds duration)
{
    // 12,345,678 ns prints as "12.346ms".
    char text[48];
    std::snprintf(text, sizeof text, "%.3fms", static_cast<double>(duration.count()) / 1e6);
    return text;
}

} // namespace

StageTimer::StageTimer(Clock &clock) : _clock(clock), _last(clock.now()) {}

void StageTimer::mark(std::string_view stage)
{
    const auto now = _clock.now();
    _stages.emplace_back(stage);
    // The first mark measures from construction, each later one from the previous mark.
    _durs.push_back(now - _last);
    _last = now;
}

StageTimings StageTimer::millis() const
{
    StageTimings timings;
    // Truncates toward zero: 1,999,999 ns gives 1.
    for (std::size_t i = 0; i < _stages.size(); ++i)
        timings.emplace_back(_stages[i], std::chrono::duration_cast<std::chrono::milliseconds>(_durs[i]).count());
    return timings;
}

void StageTimer::logTiming(Logger &logger, std::string_view sessionId, std::string_view outcome,
                           std::string_view failedStage) const
{
    std::vector<LogAttr> attrs{{"session", sessionLogID(sessionId)}, {"outcome", std::string(outcome)}};
    if (!failedStage.empty())
        attrs.emplace_back("failed_at", std::string(failedStage));
    for (std::size_t i = 0; i < _stages.size(); ++i)
        attrs.emplace_back(_stages[i], formatDuration(_durs[i]));
    logger.log(LogLevel::info, "p2p: connect timing", attrs);
}

} // namespace ksv
