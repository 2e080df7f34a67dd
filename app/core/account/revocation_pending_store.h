#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kestrova {

class SecureStorage;

struct PendingRevocation {
    QString deviceId; // never empty
    std::optional<QString> registryKey;

    bool operator==(const PendingRevocation &) const = default;
};

// Revocations that failed for a passing reason, in the order they were
// queued, at most one per device, kept in secure storage until sent.
// Unreadable lists read as empty; storage errors are ignored.
class RevocationPendingStore {
public:
    static constexpr const char *storageKey = "pending_revocations";

    explicit RevocationPendingStore(SecureStorage &storage) : _storage(storage) {}

    QCoro::Task<QList<PendingRevocation>> read() const;
    // Nothing is added when the device is queued already.
    QCoro::Task<> add(QString deviceId, std::optional<QString> registryKey);
    QCoro::Task<> remove(QString deviceId);
    QCoro::Task<> clear();

private:
    QCoro::Task<> store(QList<PendingRevocation> pending);

    SecureStorage &_storage;
};

extern const Provider<RevocationPendingStore> revocationPendingStoreProvider;

} // namespace kestrova
