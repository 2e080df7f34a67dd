/*
 * Computes a transfer's rate from timestamped byte totals, smooths it exponentially and formats
 * the status line. add records samples. bytesPerSecond trims the samples to the window and divides
 * bytes by time. smoothedBytesPerSecond blends each windowed rate into the running value.
 * transferLine turns both rates and a TimeLeftHold into text.
 */
#include "core/files/transfer_rate.h"

#include "core/utils/byte_format.h"

#include <cmath>

namespace kestrova {
namespace {

double secondsOf(std::chrono::microseconds duration)
{
    return std::chrono::duration<double>(duration).count();
}

} // namespace

TransferRate::TransferRate(Stopwatch clock) : _clock(std::move(clock)), _hold(_clock) {}

void TransferRate::add(qint64 bytes)
{
    const auto now = _clock();
    if (!_firstSampleAt)
        _firstSampleAt = now;
    // Taking the maximum keeps totals monotone, so a smaller report records the previous total
    // again.
    _total = std::max(_total, bytes);
    _samples.push_back({now, _total});
}

std::optional<double> TransferRate::bytesPerSecond()
{
    const auto now = _clock();
    if (!_firstSampleAt || now - *_firstSampleAt < warmUp)
        return std::nullopt;
    // Drops front samples only while the next one is also outside the window, so the base is the
    // newest sample at or before the window start. Example: samples at 0, 4 and 9 s with now at 13
    // s give a window start of 5 s. The 0 s sample is dropped and the base is 4 s, a span of 9 s.
    while (_samples.size() >= 2 && _samples[1].at <= now - window)
        _samples.pop_front();
    const Sample &base = _samples.front();
    const double seconds = secondsOf(now - base.at);
    if (seconds <= 0)
        return std::nullopt;
    return double(_total - base.bytes) / seconds;
}

std::optional<double> TransferRate::smoothedBytesPerSecond()
{
    const std::optional<double> rate = bytesPerSecond();
    // During warm-up the last smoothed value is returned and its time is left alone, so the next
    // blend weighs the whole gap.
    if (!rate)
        return _smoothed;
    const auto now = _clock();
    if (_smoothed && _smoothedAt) {
        // Example: 9 s since the last blend gives a weight of 1 − e^(−9/45), about 0.18. For a
        // steady rate, two calls 4.5 s apart pull exactly as far as one call after 9 s.
        const double weight = 1 - std::exp(-secondsOf(now - *_smoothedAt) / secondsOf(smoothing));
        _smoothed = *_smoothed + (*rate - *_smoothed) * weight;
    } else {
        _smoothed = rate;
    }
    _smoothedAt = now;
    return _smoothed;
}

std::optional<QString> transferLine(std::optional<double> rate, TimeLeftHold &hold, std::optional<double> smoothed,
                                    qint64 total, qint64 done)
{
    if (total < 1)
        return std::nullopt;
    const QString separator = QStringLiteral(" \u00b7 ");
    QString line = formatBytes(done) + QStringLiteral(" of ") + formatBytes(total);
    if (done >= total)
        return line + separator + QStringLiteral("finishing\u2026");
    if (!rate)
        return line + separator + QStringLiteral("calculating\u2026");
    // A rate below 1 byte per second counts as stalled.
    if (*rate < 1)
        return line + separator + QStringLiteral("stalled");
    // Example: 50 MB left at a smoothed 2 MB/s gives 25 s. The windowed rate is still the speed
    // shown.
    const double basis = smoothed && *smoothed >= 1 ? *smoothed : *rate;
    const auto left = std::chrono::seconds(qint64(std::ceil(double(total - done) / basis)));
    return line + separator + formatRate(*rate) + separator + formatTimeLeft(hold.show(left));
}

} // namespace kestrova
