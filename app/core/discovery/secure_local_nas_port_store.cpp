/*
 * Reads and writes the remembered local NAS port and its device id as two text entries in secure
 * storage; a storage error is logged and absorbed, never passed on.
 */
#include "core/discovery/secure_local_nas_port_store.h"

#include "platform/logging/ignore_failure.h"

namespace kestrova {

QCoro::Task<LocalNasPortRecord> SecureLocalNasPortStore::read()
{
    LocalNasPortRecord record;
    try {
        const std::optional<QString> port = co_await _storage.read(QLatin1String(portKey));
        const std::optional<QString> deviceId = co_await _storage.read(QLatin1String(deviceIdKey));
        if (port) {
            bool ok = false;
            const int value = port->toInt(&ok, 10);
            // A stored port that is not a base-10 integer leaves the port unset, but the device id
            // is still returned.
            if (ok)
                record.port = value;
        }
        record.deviceId = deviceId;
    } catch (const SecureStorageError &) {
        ignoreFailure(QStringLiteral("discovery"), QStringLiteral("reading the remembered local NAS port"));
        // Drops whatever was already read, so the caller gets an empty record rather than half of
        // one.
        record = {};
    }
    co_return record;
}

QCoro::Task<> SecureLocalNasPortStore::write(int port, QString deviceId)
{
    try {
        co_await _storage.write(QLatin1String(portKey), QString::number(port));
        co_await _storage.write(QLatin1String(deviceIdKey), deviceId);
    } catch (const SecureStorageError &) {
        // The port stays remembered for this run only.
        ignoreFailure(QStringLiteral("discovery"), QStringLiteral("storing the local NAS port"));
    }
}

} // namespace kestrova
