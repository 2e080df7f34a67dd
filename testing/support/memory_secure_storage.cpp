/*
 * Keeps credentials in a QMap and serves the SecureStorage coroutines from it, with one failure
 * switch that every operation checks first. failWith and stopFailing set or clear that switch, and
 * maybeFail throws before any data is touched, so a failing call leaves the map and the
 * written-key log unchanged.
 */
#include "support/memory_secure_storage.h"

namespace kestrova::testing {

void MemorySecureStorage::failWith(int detail, std::optional<Operation> op)
{
    _failure = detail;
    _failingOperation = op;
}

void MemorySecureStorage::stopFailing()
{
    _failure.reset();
    _failingOperation.reset();
}

void MemorySecureStorage::maybeFail(Operation op) const
{
    // With no operation named, the failure hits all four operations; otherwise only the matching
    // one throws.
    if (_failure && (!_failingOperation || *_failingOperation == op))
        throw SecureStorageError(*_failure, QStringLiteral("injected failure %1").arg(*_failure));
}

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key)
{
    maybeFail(Operation::read);
    if (auto found = _values.constFind(key); found != _values.constEnd())
        co_return QString(*found);
    co_return std::nullopt;
}

QCoro::Task<> MemorySecureStorage::write(QString key, QString value)
{
    maybeFail(Operation::write);
    // The hook runs before the insert, so while it is suspended the old value is still stored and
    // the key is not yet logged.
    if (_writeHook)
        co_await _writeHook(key);
    _values.insert(key, value);
    _writtenKeys.append(key);
}

QCoro::Task<> MemorySecureStorage::remove(QString key)
{
    maybeFail(Operation::remove);
    _values.remove(key);
    co_return;
}

QCoro::Task<QMap<QString, QString>> MemorySecureStorage::readAll()
{
    maybeFail(Operation::readAll);
    // A copy: QCoro's co_return moves from any non-const lvalue it is given.
    co_return QMap<QString, QString>(_values);
}

} // namespace kestrova::testing
