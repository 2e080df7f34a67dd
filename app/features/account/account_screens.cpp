#include "features/account/account_screens.h"

namespace kestrova {

// Maps a route name to its QML file; only one name is known, so any other name yields an empty
// URL.
QUrl accountScreen(const QString &name)
{
    if (name != QLatin1String("DeleteAccountScreen"))
        return {};
    return QUrl(QStringLiteral("qrc:/qt/qml/Kestrova/Features/account/qml/%1.qml").arg(name));
}

} // namespace kestrova
