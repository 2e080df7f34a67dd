#pragma once

#include "platform/async/turn_queue.h"
#include "platform/secure_storage/credential_entries.h"
#include "platform/secure_storage/secure_storage.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace kestrova {

// Secure storage in the system credential store. That store cannot list its
// entries, so this one keeps an index of the keys it holds under one reserved
// entry; that is what makes readAll (and deletion by prefix above it)
// possible. The index may list a key whose entry is gone, never the other way
// round: a write lists its key before storing the entry, a removal drops the
// entry before unlisting its key, and changes run one at a time, so a crash
// at any point leaves no secret that readAll cannot see.
class KeychainSecureStorage final : public SecureStorage {
public:
    static constexpr auto indexKey = "kestrova.key-index";

    // The credential store's entries under `service`.
    explicit KeychainSecureStorage(QString service);
    explicit KeychainSecureStorage(std::shared_ptr<CredentialEntries> entries);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QMap<QString, QString>> readAll() override;

private:
    QCoro::Task<> loadIndex();
    QCoro::Task<> storeIndex(QStringList keys);

    std::shared_ptr<CredentialEntries> _entries;
    std::optional<QStringList> _index; // as stored, in insertion order; loaded on first use
    TurnQueue _changes;
};

} // namespace kestrova
