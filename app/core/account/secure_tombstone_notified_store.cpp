/*
 * Keeps the tombstone notices in secure storage, one key per device id: keyPrefix followed by the
 * id, holding "true". Every storage failure is caught and passed to ignoreFailure. A failed read
 * then answers false, so the user may be told again. A failed write leaves the device unmarked. A
 * failed clear stops at the first error and leaves the remaining marks.
 */
#include "core/account/secure_tombstone_notified_store.h"

#include "core/storage/secure_storage_provider.h"
#include "platform/logging/ignore_failure.h"

namespace kestrova {

// Builds the store over the secure storage that the container provides.
const Provider<TombstoneNotifiedStore> tombstoneNotifiedStoreProvider{
    "tombstoneNotifiedStore",
    [](Container &c) { return std::make_unique<SecureTombstoneNotifiedStore>(c.read(secureStorageProvider)); }};

QCoro::Task<bool> SecureTombstoneNotifiedStore::wasNotified(QString id)
{
    try {
        // Any other value, including a missing key, reads as not notified.
        co_return co_await _storage.read(QLatin1String(keyPrefix) + id) == QStringLiteral("true");
    } catch (const SecureStorageError &) {
        ignoreFailure(QStringLiteral("account"), QStringLiteral("reading a tombstone notice"));
    }
    // Reached only after a storage failure.
    co_return false;
}

QCoro::Task<> SecureTombstoneNotifiedStore::markNotified(QString id)
{
    try {
        co_await _storage.write(QLatin1String(keyPrefix) + id, QStringLiteral("true"));
    } catch (const SecureStorageError &) {
        ignoreFailure(QStringLiteral("account"), QStringLiteral("recording a tombstone notice"));
    }
}

QCoro::Task<> SecureTombstoneNotifiedStore::clearAll()
{
    try {
        const auto everything = co_await _storage.readAll();
        // Walks a map that was read once up front, so removing keys does not disturb the loop.
        // Keys without the prefix are left alone.
        for (auto it = everything.keyBegin(); it != everything.keyEnd(); ++it)
            if (it->startsWith(QLatin1String(keyPrefix)))
                co_await _storage.remove(*it);
    } catch (const SecureStorageError &) {
        ignoreFailure(QStringLiteral("account"), QStringLiteral("clearing the tombstone notices"));
    }
}

} // namespace kestrova
