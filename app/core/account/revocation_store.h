#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

class Container;
class RevocationPendingStore;

// Tells a NAS, through its record in the cloud registry, that the user has
// left it (for when the NAS itself cannot be told right away).
class RevocationStore {
public:
    virtual ~RevocationStore() = default;

    // Without a registry key the card's key for the device is used.
    // Throws RevocationWriteException.
    virtual QCoro::Task<> request(QString deviceId, std::optional<QString> registryKey) = 0;
    // Deletes the user's revocation again (after a new claim or join).
    virtual QCoro::Task<> withdraw(QString deviceId, std::optional<QString> registryKey) = 0;
};

extern const Provider<RevocationStore> revocationStoreProvider;

// Sends every queued revocation again, one after another; never fails.
QCoro::Task<> retryPendingRevocationsBestEffort(RevocationStore &store, RevocationPendingStore &pending);
// `withdraw` through the container's store, every failure ignored.
QCoro::Task<> withdrawRevocationBestEffort(Container &container, QString deviceId,
                                           std::optional<QString> registryKey);

} // namespace kestrova
