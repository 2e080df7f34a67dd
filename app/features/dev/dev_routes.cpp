/*
 * Maps the theme gallery route to its QML resource; any other path gets an empty URL.
 */
#include "features/dev/dev_routes.h"

namespace kestrova {

QUrl devRouteScreen(const QString &path)
{
    if (path == QLatin1String(themeGalleryRoute))
        return QUrl(QStringLiteral("qrc:/qt/qml/Kestrova/Features/dev/qml/ThemeGalleryScreen.qml"));
    return {};
}

} // namespace kestrova
