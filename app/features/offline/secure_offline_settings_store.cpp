/*
 * Keeps the offline-copy settings as a compact JSON object under one secure-storage key; reading
 * falls back to defaults, while writing lets storage errors through.
 */
#include "features/offline/secure_offline_settings_store.h"

#include "platform/json/json.h"
#include "platform/logging/ignore_failure.h"

namespace kestrova {
namespace {

OfflineSettings decode(const QString &text)
{
    const auto document = json::parseObject(text);
    // Text that is not a JSON object gives the defaults for both fields.
    if (!document)
        return {};
    // A missing key takes its own default, but a value readInt rejects makes both fields fall
    // back, not just that one.
    try {
        return OfflineSettings{
            json::readInt(*document, "budgetBytes", OfflineSettings::defaultBudgetBytes),
            json::readInt(*document, "meteredUploadLimitBytes", OfflineSettings::defaultMeteredUploadLimitBytes)};
    } catch (const JsonDecodeError &) {
        return {};
    }
}

} // namespace

QCoro::Task<OfflineSettings> SecureOfflineSettingsStore::read()
{
    std::optional<QString> stored;
    try {
        stored = co_await _storage.read(QLatin1String(key));
    } catch (const SecureStorageError &) {
        // The failure is logged, and read then behaves as if nothing were stored.
        ignoreFailure(QStringLiteral("offline"), QStringLiteral("reading the offline settings"));
    }
    co_return stored ? decode(*stored) : OfflineSettings{};
}

QCoro::Task<> SecureOfflineSettingsStore::write(OfflineSettings settings)
{
    const Json document{{"budgetBytes", settings.budgetBytes},
                        {"meteredUploadLimitBytes", settings.meteredUploadLimitBytes}};
    co_await _storage.write(QLatin1String(key), json::compact(document));
}

} // namespace kestrova
