/*
 * Maps a set-up route name to its QML file for the two known screens only; e.g. "PiSetupScreen"
 * gives ".../setup/qml/PiSetupScreen.qml", and any other name gives an empty URL.
 */
#include "features/setup/setup_screens.h"

#include <QStringList>

namespace kestrova {

QUrl setupScreen(const QString &name)
{
    static const QStringList known{QStringLiteral("DesktopSetupScreen"), QStringLiteral("PiSetupScreen")};
    if (!known.contains(name))
        return {};
    return QUrl(QStringLiteral("qrc:/qt/qml/Kestrova/Features/setup/qml/%1.qml").arg(name));
}

} // namespace kestrova
