/*
 * Formats an age as a short label, always truncating to whole units.
 */
#include "core/notifications/relative_time_label.h"

#include <chrono>

namespace kestrova {

QString relativeTimeLabel(const Timestamp &time, const Timestamp &now)
{
    using namespace std::chrono;
    const auto age = now - time;
    const auto minutes = duration_cast<std::chrono::minutes>(age).count();
    if (minutes < 1)
        return QStringLiteral("now");
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    // Hours come from the whole age: 90 minutes gives "1h ago", and 47 hours gives "1d ago".
    const auto hours = duration_cast<std::chrono::hours>(age).count();
    if (hours <= 23)
        return QStringLiteral("%1h ago").arg(hours);
    return QStringLiteral("%1d ago").arg(hours / 24);
}

} // namespace kestrova
