/*
 * Formats how long ago a moment was, using truncating chrono casts so every unit is whole.
 */
#include "core/utils/relative_time.h"

#include <chrono>

namespace kestrova {

QString relativeTime(const Timestamp &past, const Timestamp &now)
{
    using namespace std::chrono;
    const auto age = now - past;
    // A negative age, meaning a moment still to come, also lands here.
    if (age < minutes(1))
        return QStringLiteral("just now");
    if (age < hours(1))
        return QStringLiteral("%1m ago").arg(duration_cast<minutes>(age).count());
    const auto wholeHours = duration_cast<hours>(age).count();
    // Whole hours decide the switch to days: 23 h 59 min gives "23h ago", 24 h gives "1d ago".
    if (wholeHours > 23)
        return QStringLiteral("%1d ago").arg(duration_cast<days>(age).count());
    return QStringLiteral("%1h ago").arg(wholeHours);
}

} // namespace kestrova
