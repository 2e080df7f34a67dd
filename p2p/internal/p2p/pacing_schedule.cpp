#include "internal/p2p/pacing_schedule.h"

#include <algorithm>

namespace ksv {

std::uint64_t PacingSchedule::passFrom(std::uint64_t now, std::size_t bytes, double bytesPerNanosecond)
{
    if (bytesPerNanosecond <= 0) {
        _due = 0;
        return now;
    }
    const auto interval = static_cast<std::uint64_t>(static_cast<double>(bytes) / bytesPerNanosecond);
    // The first pass, with no schedule yet, counts from now.
    const std::uint64_t earliest = _due == 0 ? now : now - std::min(now, interval);
    const std::uint64_t from = std::clamp(_due, earliest, now);
    _due = from + interval;
    return from;
}

} // namespace ksv
