#include "core/utils/byte_format.h"

#include <array>

namespace kestrova {

QString formatBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    constexpr std::array<const char *, 3> units{" KB", " MB", " GB"};
    double unit = 1024;
    for (const char *name : units) {
        if (double(bytes) < unit * 1024)
            return QString::number(double(bytes) / unit, 'f', 1) + QLatin1String(name);
        unit *= 1024;
    }
    return QString::number(double(bytes) / unit, 'f', 1) + QStringLiteral(" TB");
}

} // namespace kestrova
