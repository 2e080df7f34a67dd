#pragma once

#include "core/discovery/mdns_client.h"
#include "core/nas/nas_device.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QMap>

#include <functional>
#include <memory>

namespace kestrova {

using MdnsClientFactory = std::function<std::unique_ptr<MdnsClient>()>;

// Browses "_kestrova._tcp.local" once and turns each announced instance into a
// NasDevice.
class MdnsScanner {
public:
    explicit MdnsScanner(MdnsClientFactory makeClient) : _makeClient(std::move(makeClient)) {}

    // One device per device id, in the order the ids were first seen. Never
    // fails: lookups that fail only drop their piece of an instance.
    QCoro::Task<QList<NasDevice>> scan();

    // The TXT text split at newlines, carriage returns, tabs, commas and
    // semicolons into trimmed key=value pairs; a later key wins.
    static QMap<QString, QString> parseTxt(const QString &text);

private:
    MdnsClientFactory _makeClient;
};

inline const QString kestrovaServiceType = QStringLiteral("_kestrova._tcp.local");

using MdnsScan = std::function<QCoro::Task<QList<NasDevice>>()>;

// The scanner over the mDNS group on this computer's interfaces.
extern const Provider<MdnsScanner> mdnsScannerProvider;
// Runs one scan; under the automated-test environment it finds nothing.
extern const Provider<MdnsScan> mdnsScanProvider;

} // namespace kestrova
