#include "core/nas/connection_profile.h"

#include "core/storage/secure_storage_provider.h"
#include "platform/logging/ignore_failure.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/state/container.h"

// The cached copy of the active NAS's profile, apart from the profile's
// value code (which the fuzz targets build on its own).

namespace kestrova {

QCoro::Task<> ConnectionProfile::persist(SecureStorage &storage) const
{
    // The text is taken before any wait, so the profile may go away meanwhile.
    return writeCache(storage, toCompactJson());
}

QCoro::Task<> ConnectionProfile::writeCache(SecureStorage &storage, QString text)
{
    try {
        co_await storage.write(QString::fromLatin1(cacheKey), text);
    } catch (...) {
        // A lost cache only costs a slower start.
        ignoreFailure(QStringLiteral("nas"), QStringLiteral("caching the connection profile"));
    }
}

QCoro::Task<std::optional<ConnectionProfile>> ConnectionProfile::loadCached(SecureStorage &storage)
{
    try {
        const std::optional<QString> text = co_await storage.read(QString::fromLatin1(cacheKey));
        if (!text)
            co_return std::nullopt;
        const std::optional<Json> object = json::parseObject(*text);
        if (!object)
            co_return std::nullopt;
        co_return fromJson(*object);
    } catch (...) {
        ignoreFailure(QStringLiteral("nas"), QStringLiteral("reading the cached connection profile"));
        co_return std::nullopt;
    }
}

QCoro::Task<> ConnectionProfile::clear(SecureStorage &storage)
{
    try {
        co_await storage.remove(QString::fromLatin1(cacheKey));
    } catch (...) {
        ignoreFailure(QStringLiteral("nas"), QStringLiteral("removing the cached connection profile"));
    }
}

const Provider<CachedProfileLoader> connectionCachedProfileProvider{
    "connectionCachedProfile", [](Container &c) {
        SecureStorage &storage = c.read(secureStorageProvider);
        return std::make_unique<CachedProfileLoader>([&storage] { return ConnectionProfile::loadCached(storage); });
    }};

const Provider<CachedProfileClearer> connectionCacheClearProvider{
    "connectionCacheClear", [](Container &c) {
        SecureStorage &storage = c.read(secureStorageProvider);
        return std::make_unique<CachedProfileClearer>([&storage] { return ConnectionProfile::clear(storage); });
    }};

} // namespace kestrova
