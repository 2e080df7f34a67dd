#pragma once

#include <cstddef>
#include <cstdint>

namespace ksv {

// When each paced write pass counts as sent. QUIC's pacer times the next pass
// from the moment given for this one; giving it the moment the loop got round
// to the pass makes every late wake-up (a timer's slack, a busy loop) lower
// the rate for good. This keeps the pacer's own schedule instead: a late pass
// counts from when it was due, at most one pass's time back, and never from
// later than the moment it was written. The first pass counts from then.
class PacingSchedule {
public:
    // The moment (nanoseconds) a pass of `bytes` written at `now` counts
    // from, at `bytesPerNanosecond`; `now` itself when there is no rate.
    std::uint64_t passFrom(std::uint64_t now, std::size_t bytes, double bytesPerNanosecond);

private:
    std::uint64_t _due = 0; // when the next pass was due, as far as this schedule knows
};

} // namespace ksv
