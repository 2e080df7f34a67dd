/*
 * Maps Qt's process-wide QNetworkInformation backend to connectivity kinds. check asks the backend
 * once, while the constructor follows its reachability and medium signals, reporting the current
 * state at once and on each change.
 */
#include "platform/network/network_information_reporter.h"

namespace kestrova {

NetworkInformationReporter::NetworkInformationReporter(QObject *parent) : ConnectivityReporter(parent)
{
    QNetworkInformation *info = backend();
    // Without a backend the stream fails at construction and nothing is connected, so
    // reportCurrent only ever runs with an instance.
    if (!info) {
        failStream();
        return;
    }
    connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkInformationReporter::reportCurrent);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkInformationReporter::reportCurrent);
    // Reports at once so that latest() holds a value before the first change.
    reportCurrent();
}

QNetworkInformation *NetworkInformationReporter::backend()
{
    // The backend is process-wide; loading it again is a no-op.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    return QNetworkInformation::instance();
}

ConnectivityKinds NetworkInformationReporter::check()
{
    const QNetworkInformation *info = backend();
    if (!info)
        throw ConnectivityError("no network information backend");
    return kindsFor(info->reachability(), info->transportMedium());
}

void NetworkInformationReporter::reportCurrent()
{
    const QNetworkInformation *info = QNetworkInformation::instance();
    report(kindsFor(info->reachability(), info->transportMedium()));
}

ConnectivityKinds NetworkInformationReporter::kindsFor(QNetworkInformation::Reachability reachability,
                                                       QNetworkInformation::TransportMedium medium)
{
    using Medium = QNetworkInformation::TransportMedium;
    // Disconnected wins over any medium, and every other reachability maps by medium alone: Online
    // over WiFi gives {wifi}, and Disconnected over Ethernet gives {none}.
    if (reachability == QNetworkInformation::Reachability::Disconnected)
        return {ConnectivityKind::none};
    switch (medium) {
    case Medium::Ethernet:
        return {ConnectivityKind::ethernet};
    case Medium::WiFi:
        return {ConnectivityKind::wifi};
    case Medium::Cellular:
        return {ConnectivityKind::mobile};
    case Medium::Bluetooth:
        return {ConnectivityKind::bluetooth};
    case Medium::Unknown:
        break;
    }
    return {ConnectivityKind::other};
}

} // namespace kestrova
