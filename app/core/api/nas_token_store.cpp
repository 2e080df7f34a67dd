/*
 * Keeps NAS token pairs in secure storage under per-device keys, along with an unassigned pair and
 * the active device id. A sign-in stores the unassigned pair, and setActive then moves it to the
 * chosen device unless that device already has tokens. Revocation counters live only in memory:
 * clear, clearAll and setActive raise them, so an epoch read before an await differs from the one
 * read after if tokens were revoked in between.
 */
#include "core/api/nas_token_store.h"

#include "core/storage/secure_storage_provider.h"

namespace kestrova {

const Provider<NasTokenStore> nasTokenStoreProvider{"nasTokenStore", [](Container &c) {
    return std::make_unique<NasTokenStore>(c.read(secureStorageProvider));
}};

NasTokenStore::NasTokenStore(SecureStorage &storage) : _storage(storage) {}

QString NasTokenStore::accessKey(const QString &deviceId)
{
    return QLatin1String(accessPrefix) + deviceId;
}

QString NasTokenStore::refreshKey(const QString &deviceId)
{
    return QLatin1String(refreshPrefix) + deviceId;
}

quint64 NasTokenStore::epochOf(const std::optional<QString> &deviceId) const
{
    // Sum of the global counter and the device's or unassigned counter, where a device never
    // cleared counts 0. For example, after one clearAll and two clears of device A, A's epoch is 3
    // and any other device's is 1.
    return _globalRevocations + (deviceId ? _deviceRevocations.value(*deviceId) : _unassignedRevocations);
}

void NasTokenStore::raiseEpoch(const std::optional<QString> &deviceId)
{
    if (deviceId)
        ++_deviceRevocations[*deviceId];
    else
        ++_unassignedRevocations;
}

QCoro::Task<std::optional<QString>> NasTokenStore::activeDeviceId()
{
    co_return co_await _storage.read(QLatin1String(activeDeviceKey));
}

QCoro::Task<> NasTokenStore::setActive(QString deviceId)
{
    // The unassigned pair is about to be moved or dropped, so its epoch rises before the first
    // await lets a pending renewal resume.
    raiseEpoch(std::nullopt);
    co_await _storage.write(QLatin1String(activeDeviceKey), deviceId);
    const auto pendingAccess = co_await unassignedAccess();
    const auto pendingRefresh = co_await unassignedRefresh();
    // With either half of the unassigned pair missing, nothing is moved and nothing is deleted.
    if (!pendingAccess || !pendingRefresh)
        co_return;
    // A device that already has its own tokens keeps them. (Awaited on its own
    // statement: GCC 12 mishandles a co_await inside a condition.)
    const auto ownAccess = co_await access(deviceId);
    if (!ownAccess)
        co_await save(deviceId, *pendingAccess, *pendingRefresh);
    // The unassigned pair is removed whether it was copied or the device already had its own.
    co_await deleteUnassigned();
}

QCoro::Task<> NasTokenStore::clearActive()
{
    co_await _storage.remove(QLatin1String(activeDeviceKey));
}

QCoro::Task<std::optional<QString>> NasTokenStore::access(QString deviceId)
{
    co_return co_await _storage.read(accessKey(deviceId));
}

QCoro::Task<std::optional<QString>> NasTokenStore::refresh(QString deviceId)
{
    co_return co_await _storage.read(refreshKey(deviceId));
}

QCoro::Task<> NasTokenStore::save(QString deviceId, QString accessToken, QString refreshToken)
{
    co_await _storage.write(accessKey(deviceId), accessToken);
    co_await _storage.write(refreshKey(deviceId), refreshToken);
}

QCoro::Task<> NasTokenStore::clear(QString deviceId)
{
    // The epoch rises before the removals, so a renewal resuming during them already sees the
    // revocation.
    raiseEpoch(deviceId);
    co_await _storage.remove(accessKey(deviceId));
    co_await _storage.remove(refreshKey(deviceId));
}

QCoro::Task<> NasTokenStore::clearAll()
{
    // One global step raises every device's epoch and the unassigned epoch at once.
    ++_globalRevocations;
    // Tokens of NASes this run never used live only in the store, so walk all keys.
    const auto everything = co_await _storage.readAll();
    for (auto it = everything.keyBegin(); it != everything.keyEnd(); ++it) {
        // Only keys with the two token prefixes are removed; other secure-storage entries stay.
        if (it->startsWith(QLatin1String(accessPrefix)) || it->startsWith(QLatin1String(refreshPrefix)))
            co_await _storage.remove(*it);
    }
    co_await deleteUnassigned();
    co_await clearActive();
}

QCoro::Task<std::optional<QString>> NasTokenStore::unassignedAccess()
{
    co_return co_await _storage.read(QLatin1String(unassignedAccessKey));
}

QCoro::Task<std::optional<QString>> NasTokenStore::unassignedRefresh()
{
    co_return co_await _storage.read(QLatin1String(unassignedRefreshKey));
}

QCoro::Task<> NasTokenStore::saveUnassigned(QString accessToken, QString refreshToken)
{
    co_await _storage.write(QLatin1String(unassignedAccessKey), accessToken);
    co_await _storage.write(QLatin1String(unassignedRefreshKey), refreshToken);
}

QCoro::Task<> NasTokenStore::deleteUnassigned()
{
    co_await _storage.remove(QLatin1String(unassignedAccessKey));
    co_await _storage.remove(QLatin1String(unassignedRefreshKey));
}

} // namespace kestrova
