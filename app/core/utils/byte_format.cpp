/*
 * Formats sizes, transfer rates and remaining times as short display strings.
 */
#include "core/utils/byte_format.h"

#include <array>
#include <cmath>

namespace kestrova {

QString formatBytes(qint64 bytes)
{
    // Negative sizes also land here and print as plain bytes.
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    constexpr std::array<const char *, 3> units{" KB", " MB", " GB"};
    double unit = 1024;
    // Each step multiplies the divisor by 1024. Example: 5242880 bytes is not below 1048576, so it
    // is not KB; it is below 1073741824, so it prints 5.0 MB.
    for (const char *name : units) {
        if (double(bytes) < unit * 1024)
            return QString::number(double(bytes) / unit, 'f', 1) + QLatin1String(name);
        unit *= 1024;
    }
    // Sizes of 1024 GB and more leave the loop with the divisor at 1024 to the fourth power.
    return QString::number(double(bytes) / unit, 'f', 1) + QStringLiteral(" TB");
}

QString formatRate(double bytesPerSecond)
{
    return formatBytes(qint64(std::llround(bytesPerSecond))) + QStringLiteral("/s");
}

QString formatTimeLeft(std::chrono::microseconds left)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(left).count();
    // Zero or a negative time left still shows 1 sec.
    if (seconds < 60)
        return QStringLiteral("about %1 sec left").arg(std::max<qint64>(seconds, 1));
    // Rounds up: 61 seconds gives 2 min, and 3599 gives 60, which moves on to hours and prints 1
    // h. 5400 gives 90 min, printed as 1 h 30 min.
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return QStringLiteral("about %1 min left").arg(minutes);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QStringLiteral("about %1 h left").arg(hours);
    return QStringLiteral("about %1 h %2 min left").arg(hours).arg(rest);
}

} // namespace kestrova
