#include "core/bugreport/secure_shake_to_report_store.h"

#include "platform/logging/ignore_failure.h"

namespace kestrova {

QCoro::Task<bool> SecureShakeToReportStore::read()
{
    try {
        // Only an explicit "false" turns it off.
        co_return co_await _storage.read(QLatin1String(key)) != QStringLiteral("false");
    } catch (const SecureStorageError &) {
        ignoreFailure(QStringLiteral("bugreport"), QStringLiteral("reading the shake-to-report setting"));
    }
    co_return true;
}

QCoro::Task<> SecureShakeToReportStore::write(bool enabled)
{
    // Named: GCC 12 destroys the result of a ?: inside a co_await expression twice.
    const QString value = enabled ? QStringLiteral("true") : QStringLiteral("false");
    try {
        co_await _storage.write(QLatin1String(key), value);
    } catch (const SecureStorageError &) {
        ignoreFailure(QStringLiteral("bugreport"), QStringLiteral("saving the shake-to-report setting"));
    }
}

} // namespace kestrova
