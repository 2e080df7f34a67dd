#pragma once

#include "platform/network/connectivity_reporter.h"

#include <QNetworkInformation>

namespace kestrova {

// Connectivity from Qt's network information backend (NetworkManager on Linux,
// the Network List Manager on Windows). Without a backend the check throws and
// the stream fails.
class NetworkInformationReporter final : public ConnectivityReporter {
    Q_OBJECT
public:
    explicit NetworkInformationReporter(QObject *parent = nullptr);

    ConnectivityKinds check() override;

    static ConnectivityKinds kindsFor(QNetworkInformation::Reachability reachability,
                                      QNetworkInformation::TransportMedium medium);

private:
    static QNetworkInformation *backend();
    void reportCurrent();
};

} // namespace kestrova
