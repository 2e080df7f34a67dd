#pragma once

#include <QString>

namespace kestrova {

// The system this program runs on, as labels and reports name it.
inline QString runningPlatformName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Windows");
#else
    return QStringLiteral("Linux");
#endif
}

} // namespace kestrova
