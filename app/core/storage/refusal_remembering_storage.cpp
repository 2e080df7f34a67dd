/*
 * Wraps a secure store so a refused access is remembered in the shared RefusalMemory. Reads and
 * removes of blocked keys skip the store. A refusal during read, remove or readAll becomes an
 * absent value or a no-op, while writes always reach the store and rethrow. Each success records
 * an answer, writes and removes keep the own-key list current, and readAll falls back to own keys
 * once a refusal is known.
 */
#include "core/storage/refusal_remembering_storage.h"

#include <QDebug>

namespace kestrova {

RefusalRememberingStorage::RefusalRememberingStorage(std::shared_ptr<SecureStorage> store,
                                                     std::shared_ptr<RefusalMemory> memory)
    : _store(std::move(store)), _memory(std::move(memory))
{
}

void RefusalRememberingStorage::remember(const SecureStorageError &refusal)
{
    // Logs only the first refusal of the run.
    if (_memory->rememberRefusal())
        qDebug().noquote() << QStringLiteral("secure storage: keychain access refused (%1); saved values are "
                                             "treated as absent until the app restarts")
                                  .arg(refusal.detail());
}

QCoro::Task<std::optional<QString>> RefusalRememberingStorage::read(QString key)
{
    // Blocked keys read as absent without touching the store.
    if (_memory->isBlocked(key))
        co_return std::nullopt;
    try {
        std::optional<QString> value = co_await _store->read(key);
        // A successful read counts as an answer and may signal answeringAgain.
        _memory->rememberAnswer();
        co_return value;
    } catch (const SecureStorageError &error) {
        // Errors other than a refusal propagate unchanged.
        if (!error.isRefusal())
            throw;
        remember(error);
    }
    co_return std::nullopt;
}

QCoro::Task<> RefusalRememberingStorage::write(QString key, QString value)
{
    try {
        // Writes are never blocked, even after a refusal.
        co_await _store->write(key, value);
    } catch (const SecureStorageError &error) {
        if (error.isRefusal())
            remember(error);
        // Rethrown in both cases, so the caller sees a failed write even when it was a refusal.
        throw;
    }
    _memory->rememberAnswer();
    // Only a successful write makes the key an own key, readable despite a later refusal.
    _memory->addOwnKey(key);
}

QCoro::Task<> RefusalRememberingStorage::remove(QString key)
{
    // Blocked keys are left in place, so a refusal never leads to deleting values this run did not
    // write.
    if (_memory->isBlocked(key))
        co_return;
    try {
        co_await _store->remove(key);
    } catch (const SecureStorageError &error) {
        if (!error.isRefusal())
            throw;
        remember(error);
        co_return;
    }
    _memory->rememberAnswer();
    _memory->removeOwnKey(key);
}

QCoro::Task<QMap<QString, QString>> RefusalRememberingStorage::readAll()
{
    // Once a refusal is known, the bulk read is skipped entirely.
    if (!_memory->refused()) {
        try {
            QMap<QString, QString> values = co_await _store->readAll();
            _memory->rememberAnswer();
            co_return values;
        } catch (const SecureStorageError &error) {
            if (!error.isRefusal())
                throw;
            remember(error);
        }
    }
    // Reached after any refusal. Returns only keys this run wrote, each through read(), so a new
    // refusal leaves gaps instead of throwing.
    co_return co_await readOwnKeys();
}

void RefusalRememberingStorage::whenAnswering(QObject *context, std::function<void()> then)
{
    if (_memory->answering()) {
        // Queued even when already answering, so `then` never runs inside this call.
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
        return;
    }
    // SingleShotConnection drops the connection after the first signal, and `context` as receiver
    // cancels the call if it is destroyed first.
    QObject::connect(_memory.get(), &RefusalMemory::answeringAgain, context, std::move(then),
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

QCoro::Task<QMap<QString, QString>> RefusalRememberingStorage::readOwnKeys()
{
    QMap<QString, QString> values;
    // ownKeys() returns a copy, so keys removed during the awaits do not disturb the loop.
    for (const QString &key : _memory->ownKeys()) {
        if (auto value = co_await read(key))
            values.insert(key, *value);
    }
    co_return values;
}

} // namespace kestrova
