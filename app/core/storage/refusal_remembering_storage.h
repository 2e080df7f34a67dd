#pragma once

#include "core/storage/refusal_memory.h"
#include "platform/secure_storage/secure_storage.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kestrova {

// The one way to the credential store. Once the store has refused access in
// this run, values this run did not write itself read as absent (and are left
// alone on delete) until the application restarts, unless their owner lets
// them through after the store answered again.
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
    // Runs `then` once the store answers again after refusing (some access
    // succeeded: a locked keyring was unlocked), queued and only while
    // `context` lives; soon when the store already answers.
    void whenAnswering(QObject *context, std::function<void()> then);
    // Lets a blocked key reach the store again, for its owner that wants it
    // after all once the store answers; nothing while the store refuses. A
    // later refusal blocks it again.
    void letThrough(const QString &key) { _memory->letThrough(key); }

private:
    void remember(const SecureStorageError &refusal);
    QCoro::Task<QMap<QString, QString>> readOwnKeys();

    std::shared_ptr<SecureStorage> _store;
    std::shared_ptr<RefusalMemory> _memory;
};

} // namespace kestrova
