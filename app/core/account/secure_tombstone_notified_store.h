/*
 * Declares the secure-storage implementation of TombstoneNotifiedStore and its provider. The store
 * keeps a reference to the storage, so the storage must outlive it.
 */
#pragma once

#include "core/account/tombstone_notified_store.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/state/container.h"

namespace kestrova {

class SecureTombstoneNotifiedStore final : public TombstoneNotifiedStore {
public:
    // A stored key is this prefix followed directly by the device id.
    static constexpr auto keyPrefix = "tombstone_notified_";

    explicit SecureTombstoneNotifiedStore(SecureStorage &storage) : _storage(storage) {}

    QCoro::Task<bool> wasNotified(QString id) override;
    QCoro::Task<> markNotified(QString id) override;
    // Deletes every notified mark; the first failure ends the walk quietly.
    QCoro::Task<> clearAll() override;

private:
    SecureStorage &_storage;
};

extern const Provider<TombstoneNotifiedStore> tombstoneNotifiedStoreProvider;

} // namespace kestrova
