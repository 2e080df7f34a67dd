#include "core/theme/components/drive_labels.h"

#include <cmath>

namespace kestrova {

// Builds the drive health summary and the text and colour for a drive temperature.
QString drivesHealthyLabel(int healthy, int total, int unknown)
{
    if (total == 0)
        return QStringLiteral("No drives");
    // Example: a total of 1 gives "1 drive", and a total of 3 gives "3 drives".
    const QString count = QString::number(total) + (total == 1 ? QStringLiteral(" drive") : QStringLiteral(" drives"));
    if (healthy == total)
        return count + QStringLiteral(" · Healthy");
    if (unknown == total)
        return count + QStringLiteral(" · Health unknown");
    const QString share = QStringLiteral("%1/%2 healthy").arg(healthy).arg(total);
    // The unknown count is shown only when healthy and unknown drives make up every drive.
    // Example: healthy 1, total 3, unknown 1 gives 2, not 3, so the result is just "1/3 healthy".
    if (healthy + unknown != total)
        return share;
    return share + QStringLiteral(" · %1 unknown").arg(unknown);
}

QString driveTemperatureText(double celsius)
{
    // std::lround rounds halves away from zero: 55.5 gives "56°C".
    return QString::number(std::lround(celsius)) + QStringLiteral("°C");
}

QColor driveTemperatureColor(double celsius)
{
    if (celsius <= 40)
        return QColor::fromRgba(0xFFBBF7D0);
    if (celsius <= 55)
        return QColor::fromRgba(0xFFFDE68A);
    return QColor::fromRgba(0xFFFCA5A5);
}

} // namespace kestrova
