#pragma once

#include "core/files/time_left_hold.h"

#include <QString>

#include <deque>
#include <optional>

namespace kestrova {

// The rate of one transfer: over a sliding window of 8 s, given only after a
// warm-up of 3 s, and a smoothed rate with a time constant of 45 s whose
// weighting depends on elapsed time, not on how often it is asked for.
class TransferRate {
public:
    static constexpr std::chrono::microseconds window = std::chrono::seconds(8);
    static constexpr std::chrono::microseconds warmUp = std::chrono::seconds(3);
    static constexpr std::chrono::microseconds smoothing = std::chrono::seconds(45);

    explicit TransferRate(Stopwatch clock = startStopwatch());

    // Records the bytes transferred so far; the total never falls.
    void add(qint64 bytes);
    std::optional<double> bytesPerSecond();
    std::optional<double> smoothedBytesPerSecond();
    TimeLeftHold &hold() { return _hold; }

private:
    struct Sample {
        std::chrono::microseconds at;
        qint64 bytes;
    };

    Stopwatch _clock;
    TimeLeftHold _hold;
    std::optional<double> _smoothed;
    std::optional<std::chrono::microseconds> _smoothedAt;
    std::deque<Sample> _samples;
    qint64 _total = 0;
    std::optional<std::chrono::microseconds> _firstSampleAt;
};

// "<done> of <total> · <rate> · <time left>", or the word for a transfer that
// is finishing, still warming up or stalled; none for a total below 1.
std::optional<QString> transferLine(std::optional<double> rate, TimeLeftHold &hold, std::optional<double> smoothed,
                                    qint64 total, qint64 done);

} // namespace kestrova
