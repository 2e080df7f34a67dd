/*
 * Maps a route name to its QML file; only LocalOpenScreen is known, and any other name gives an
 * empty URL.
 */
#include "features/open/open_screens.h"

namespace kestrova {

QUrl openScreen(const QString &name)
{
    if (name != QLatin1String("LocalOpenScreen"))
        return {};
    return QUrl(QStringLiteral("qrc:/qt/qml/Kestrova/Features/open/qml/%1.qml").arg(name));
}

} // namespace kestrova
