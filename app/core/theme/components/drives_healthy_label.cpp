/*
 * Builds the drive health summary: "No drives", the count with "Healthy" or "Health unknown", or a
 * healthy share that lists the unknown drives only when nothing else is left.
 */
#include "core/theme/components/drives_healthy_label.h"

namespace kestrova {

QString drivesHealthyLabel(int healthy, int total, int unknown)
{
    if (total == 0)
        return QStringLiteral("No drives");
    const QString count = QStringLiteral("%1 %2").arg(total).arg(total == 1 ? "drive" : "drives");
    if (healthy == total)
        return count + QStringLiteral(" · Healthy");
    if (unknown == total)
        return count + QStringLiteral(" · Health unknown");
    // Example: healthy 2, total 4, unknown 2 adds up to 4, so the result is "2/4 healthy · 2
    // unknown"; with unknown 1 it is "2/4 healthy".
    if (healthy + unknown != total)
        return QStringLiteral("%1/%2 healthy").arg(healthy).arg(total);
    return QStringLiteral("%1/%2 healthy · %3 unknown").arg(healthy).arg(total).arg(unknown);
}

} // namespace kestrova
