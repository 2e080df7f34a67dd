/*
 * Formats a byte count in powers of 1024, stopping at terabytes; negative counts print as plain
 * bytes.
 */
#include "core/utils/format_bytes.h"

#include <array>

namespace kestrova {

QString formatBytes(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    if (bytes < kib)
        return QStringLiteral("%1 B").arg(bytes);
    constexpr std::array<const char *, 4> units{"KB", "MB", "GB", "TB"};
    double unit = double(kib);
    std::size_t index = 0;
    // Climbs while a larger unit exists and the count still fills it; e.g. 1572864 bytes stops at
    // MB and prints "1.5 MB", and counts beyond 1024 TB stay in TB.
    while (index + 1 < units.size() && double(bytes) >= unit * double(kib)) {
        unit *= double(kib);
        ++index;
    }
    return QStringLiteral("%1 %2").arg(double(bytes) / unit, 0, 'f', 1).arg(QLatin1String(units[index]));
}

} // namespace kestrova
