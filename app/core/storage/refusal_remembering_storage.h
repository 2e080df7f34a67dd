#pragma once

#include "core/storage/refusal_memory.h"
#include "platform/secure_storage/secure_storage.h"

#include <memory>

namespace kestrova {

// The one way to the credential store. Once the store has refused access in
// this run, values this run did not write itself read as absent (and are left
// alone on delete) until the application restarts.
class RefusalRememberingStorage final : public SecureStorage {
public:
    RefusalRememberingStorage(std::shared_ptr<SecureStorage> store,
                              std::shared_ptr<RefusalMemory> memory = RefusalMemory::processWide());

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QMap<QString, QString>> readAll() override;

    // Whether `key` reads as absent only because the store refused access.
    bool isBlocked(const QString &key) const { return _memory->isBlocked(key); }

private:
    void remember(const SecureStorageError &refusal);
    QCoro::Task<QMap<QString, QString>> readOwnKeys();

    std::shared_ptr<SecureStorage> _store;
    std::shared_ptr<RefusalMemory> _memory;
};

} // namespace kestrova
