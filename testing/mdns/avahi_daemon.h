#pragma once

#include "mdns/test_network_namespace.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace kestrova::testing {

// One service as a static avahi service file announces it.
struct AvahiService {
    QString name; // instance label, "Office NAS"
    QString type; // "_kestrova._tcp"
    quint16 port = 0;
    QStringList txt; // one character-string each
};

// A real avahi-daemon announcing `services` under `hostName`.local inside a
// test network namespace, from a configuration of its own in a temporary
// folder (no D-Bus, no wide area, only the namespace's link). The constructor
// returns once every service is established and throws TestNetworkError,
// with the daemon's output, when that does not happen in time.
class AvahiDaemon {
public:
    AvahiDaemon(const TestNetworkNamespace &network, const QString &hostName, const QList<AvahiService> &services);
    ~AvahiDaemon();

    AvahiDaemon(const AvahiDaemon &) = delete;
    AvahiDaemon &operator=(const AvahiDaemon &) = delete;

    // What the daemon logged so far, for failure messages.
    QByteArray log();

private:
    void writeConfiguration(const QString &hostName, const QList<AvahiService> &services) const;
    void waitUntilEstablished(qsizetype services);

    QTemporaryDir _folder;
    std::unique_ptr<QProcess> _process;
    QByteArray _output;
};

} // namespace kestrova::testing
