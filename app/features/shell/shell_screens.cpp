/*
 * Maps a shell screen name to its QML file's resource URL, for example "AppFrame" to
 * ".../qml/AppFrame.qml"; names outside the four known ones give an empty URL.
 */
#include "features/shell/shell_screens.h"

namespace kestrova {

QUrl shellScreen(const QString &name)
{
    static const QStringList known{QStringLiteral("AppFrame"), QStringLiteral("AppShell"),
                                   QStringLiteral("PlaceholderScreen"), QStringLiteral("RouteErrorScreen")};
    if (!known.contains(name))
        return {};
    return QUrl(QStringLiteral("qrc:/qt/qml/Kestrova/Features/shell/qml/%1.qml").arg(name));
}

} // namespace kestrova
