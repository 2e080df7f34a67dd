/*
 * Runs the signalling-stream retry loop. It calls the attempt and stops when the attempt is done
 * or the limit expires. Outcomes other than 101 are counted for rate-limited warnings. Then it
 * sleeps a jittered back-off before the next try. All waiting goes through the limit's clock, so
 * whoever supplies the clock controls the timing.
 */
#include "internal/p2p/reconnect_loop.h"

#include <algorithm>
#include <optional>

namespace ksv {

Result<void> ReconnectLoop::run(const TimeLimit &limit, const Attempt &attempt)
{
    Clock &clock = limit.clock();
    std::chrono::nanoseconds backoff = streamBackoffMin;
    int consecutiveFailures = 0;
    std::optional<Clock::TimePoint> lastWarning;

    while (!limit.expired()) {
        const AttemptOutcome outcome = attempt(limit);
        if (outcome.done)
            return {};
        // Expiry is checked right after the attempt. An attempt that used up the limit then
        // returns without sleeping first.
        if (limit.expired())
            return TimeLimit::expiredError();

        // Any status other than 101, including the default 0, counts as a refusal. A stream that
        // opened resets the count.
        if (outcome.status != 101) {
            ++consecutiveFailures;
            const auto now = clock.now();
            // For example, the third refusal in a row warns. Later refusals warn again only once
            // 300 s have passed since the last warning.
            if (consecutiveFailures >= streamFailureWarnThreshold
                && (!lastWarning || now - *lastWarning >= streamFailureWarnInterval)) {
                _logger.log(LogLevel::warn, "p2p: signaling stream rejected repeatedly",
                            {{"status", outcome.status}, {"consecutive_failures", consecutiveFailures}});
                lastWarning = now;
            }
        } else {
            consecutiveFailures = 0;
        }

        // After silent attempts B doubles from 1 s: 2, 4, 8 s and so on, up to 60 s. With B = 8 s
        // the wait is 4 s plus a jitter in [0, 4 s).
        backoff = outcome.messageReceived
            ? std::chrono::nanoseconds(streamBackoffMin)
            : std::min<std::chrono::nanoseconds>(backoff * 2, streamBackoffMax);
        const auto wait = backoff / 2 + _random.uniformBelow(backoff / 2);
        const auto wakeAt = clock.now() + wait;
        // A wait that would end at or past the deadline sleeps only until the deadline and returns
        // expiry, with no extra attempt.
        if (wakeAt >= limit.deadline()) {
            clock.sleepUntil(limit.deadline());
            return TimeLimit::expiredError();
        }
        clock.sleepUntil(wakeAt);
    }
    return TimeLimit::expiredError();
}

} // namespace ksv
