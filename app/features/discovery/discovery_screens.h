#pragma once

#include <QString>
#include <QUrl>

namespace kestrova {

// The screen of a discovery route ("DiscoveryScreen", "DeviceConnectScreen",
// "QrScanScreen", "RecoveryRoute"); empty for another name.
QUrl discoveryScreen(const QString &name);

} // namespace kestrova
