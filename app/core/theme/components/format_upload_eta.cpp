/*
 * Turns an estimated upload time range into the short time-left line of a save-first run, counting
 * whole minutes rounded up from whole seconds.
 */
#include "core/theme/components/format_upload_eta.h"

namespace kestrova {
namespace {

qint64 minutesUp(std::chrono::milliseconds time)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    // Adding 59 before dividing rounds up: 61 s gives 2 minutes, 120 s gives 2, and 121 s gives 3.
    return (seconds + 59) / 60;
}

} // namespace

QString formatUploadEta(const std::optional<UploadEtaRange> &range)
{
    if (!range)
        return QStringLiteral("estimating…");
    // The upper bound decides this: when it is under 60 seconds, the lower bound is never looked
    // at.
    if (std::chrono::duration_cast<std::chrono::seconds>(range->high).count() < 60)
        return QStringLiteral("less than a minute left");
    const qint64 low = minutesUp(range->low);
    const qint64 high = minutesUp(range->high);
    if (low == high)
        return QStringLiteral("about %1 minute%2 left").arg(high).arg(high == 1 ? "" : "s");
    return QStringLiteral("about %1–%2 minutes left").arg(low).arg(high);
}

} // namespace kestrova
