/*
 * Maps a discovery route name to the URL of its QML file in the module's resources;
 * "RecoveryRoute" uses the file RecoveryScreen, the other names match their files, and an unknown
 * name gives an empty URL.
 */
#include "features/discovery/discovery_screens.h"

#include <QHash>

namespace kestrova {

QUrl discoveryScreen(const QString &name)
{
    static const QHash<QString, QString> files{
        {QStringLiteral("DiscoveryScreen"), QStringLiteral("DiscoveryScreen")},
        {QStringLiteral("DeviceConnectScreen"), QStringLiteral("DeviceConnectScreen")},
        {QStringLiteral("QrScanScreen"), QStringLiteral("QrScanScreen")},
        {QStringLiteral("RecoveryRoute"), QStringLiteral("RecoveryScreen")},
    };
    const auto file = files.constFind(name);
    if (file == files.constEnd())
        return {};
    return QUrl(QStringLiteral("qrc:/qt/qml/Kestrova/Features/discovery/qml/%1.qml").arg(*file));
}

} // namespace kestrova
