#pragma once

#include "platform/time/timestamp.h"

#include <optional>

namespace kestrova {

// When a live route last answered, and when a transfer last moved bytes over
// it without a confirmed answer. The caller passes the current time.
class LiveTransportHealth {
public:
    static constexpr std::chrono::seconds verifyingAfter{3};
    static constexpr std::chrono::seconds tearDownAfter{30};

    // Records an answer; gives the silence it ended, none when the route was
    // never heard from.
    std::optional<Microseconds> answered(Timestamp now);
    // Bytes moved without a confirmed answer.
    void progressed(Timestamp now) { _lastProgress = now; }

    // Zero for a route never heard from.
    Microseconds silentFor(Timestamp now) const;
    bool isVerifying(Timestamp now) const { return silentFor(now) >= verifyingAfter; }
    bool shouldTearDown(Timestamp now) const { return silentFor(now) >= tearDownAfter; }
    bool answeredWithin(Timestamp now) const;

    void reset();
    void clearProgress() { _lastProgress.reset(); }

    std::optional<Timestamp> lastAnswer() const { return _lastAnswer; }
    std::optional<Timestamp> lastProgress() const { return _lastProgress; }

private:
    std::optional<Timestamp> latest() const;

    std::optional<Timestamp> _lastAnswer;
    std::optional<Timestamp> _lastProgress;
};

} // namespace kestrova
