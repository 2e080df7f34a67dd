#include "core/bugreport/secure_shake_to_report_store.h"

namespace kestrova {

QCoro::Task<bool> SecureShakeToReportStore::read()
{
    try {
        // Only an explicit "false" turns it off.
        co_return co_await _storage.read(QLatin1String(key)) != QStringLiteral("false");
    } catch (const SecureStorageError &) {
    }
    co_return true;
}

QCoro::Task<> SecureShakeToReportStore::write(bool enabled)
{
    try {
        co_await _storage.write(QLatin1String(key), enabled ? QStringLiteral("true") : QStringLiteral("false"));
    } catch (const SecureStorageError &) {
    }
}

} // namespace kestrova
