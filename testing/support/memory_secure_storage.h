#pragma once

#include "platform/secure_storage/secure_storage.h"

#include <QList>

#include <functional>
#include <optional>

namespace kestrova::testing {

// An in-memory credential store for tests. Failures can be injected per
// operation, and a hook runs inside each write before it completes so a test
// can make something happen "while the store is writing".
class MemorySecureStorage final : public SecureStorage {
public:
    enum class Operation { read, write, remove, readAll };

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QMap<QString, QString>> readAll() override;

    // Every following call of `op` (all operations when none) fails with `detail`.
    void failWith(int detail, std::optional<Operation> op = std::nullopt);
    void stopFailing();
    void setWriteHook(std::function<QCoro::Task<>(const QString &key)> hook) { _writeHook = std::move(hook); }

    // Direct access for arranging and checking, bypassing failures.
    QMap<QString, QString> &values() { return _values; }
    const QList<QString> &writtenKeys() const { return _writtenKeys; }

private:
    void maybeFail(Operation op) const;

    QMap<QString, QString> _values;
    QList<QString> _writtenKeys;
    std::optional<int> _failure;
    std::optional<Operation> _failingOperation;
    std::function<QCoro::Task<>(const QString &)> _writeHook;
};

} // namespace kestrova::testing
