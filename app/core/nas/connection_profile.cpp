#include "core/nas/connection_profile.h"

#include "core/storage/secure_storage_provider.h"
#include "platform/logging/ignore_failure.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/state/container.h"

namespace kestrova {

ConnectionProfile ConnectionProfile::fromJson(const Json &object)
{
    json::requireObject(object, "connection profile");
    return {
        .deviceId = json::readString(object, "device_id"),
        .deviceName = json::readString(object, "device_name"),
        .lan = EndpointDetails::fromJson(json::readObject(object, "lan")),
        .cloudflare = CloudflareDetails::fromJson(json::readObject(object, "cloudflare")),
        .customDomain = CustomDomainDetails::fromJson(json::readObject(object, "custom_domain")),
        .p2p = P2PDetails::fromJson(json::readObject(object, "p2p")),
    };
}

Json ConnectionProfile::toJson() const
{
    return Json{{"device_id", json::utf8(deviceId)},
                {"device_name", json::utf8(deviceName)},
                {"lan", lan.toJson()},
                {"cloudflare", cloudflare.toJson()},
                {"custom_domain", customDomain.toJson()},
                {"p2p", p2p.toJson()}};
}

QString ConnectionProfile::toCompactJson() const
{
    return json::compact(toJson());
}

ConnectionProfile ConnectionProfile::copyWithLanIps(const QStringList &ips, int port,
                                                    const std::optional<QString> &name) const
{
    ConnectionProfile copy = *this;
    copy.lan = EndpointDetails{.ips = ips, .port = port, .healthy = true};
    if (name && !name->isEmpty())
        copy.deviceName = *name;
    return copy;
}

ConnectionProfile ConnectionProfile::withRemoteAccessFrom(const ConnectionProfile &other) const
{
    ConnectionProfile copy = withRemoteAccessBlocks(other.cloudflare, other.customDomain, other.p2p);
    if (other.deviceId == deviceId && !other.deviceName.isEmpty())
        copy.deviceName = other.deviceName;
    return copy;
}

ConnectionProfile ConnectionProfile::withRemoteAccessBlocks(const CloudflareDetails &tunnel,
                                                            const CustomDomainDetails &domain,
                                                            const P2PDetails &direct) const
{
    ConnectionProfile copy = *this;
    copy.cloudflare = tunnel;
    copy.customDomain = domain;
    copy.p2p = direct;
    return copy;
}

ConnectionProfile ConnectionProfile::fillRemoteAccessFrom(const ConnectionProfile &other) const
{
    return withRemoteAccessBlocks(cloudflare.isEmpty() ? other.cloudflare : cloudflare,
                                  customDomain.isEmpty() ? other.customDomain : customDomain,
                                  p2p.isEmpty() ? other.p2p : p2p);
}

bool ConnectionProfile::remoteAccessIncomplete() const
{
    return cloudflare.isEmpty() || customDomain.isEmpty() || p2p.isEmpty();
}

Json ConnectionProfile::remoteAccessJson() const
{
    return Json::array({cloudflare.toJson(), customDomain.toJson(), p2p.toJson()});
}

bool ConnectionProfile::remoteAccessDiffersFrom(const ConnectionProfile &other) const
{
    return json::compact(remoteAccessJson()) != json::compact(other.remoteAccessJson());
}

bool ConnectionProfile::remoteRoutesDifferFrom(const ConnectionProfile &other) const
{
    return cloudflare.enabled != other.cloudflare.enabled || cloudflare.url != other.cloudflare.url
        || customDomain.enabled != other.customDomain.enabled || customDomain.domain != other.customDomain.domain
        || p2p.enabled != other.p2p.enabled || p2p.publicKey != other.p2p.publicKey
        || p2p.certFingerprint != other.p2p.certFingerprint || p2p.signalKey != other.p2p.signalKey;
}

QStringList ConnectionProfile::lanHintsFrom(const ConnectionProfile &other) const
{
    if (other.deviceId != deviceId)
        return {};
    QStringList hints = other.lan.ips;
    if (lan.port == other.lan.port && !lan.ips.isEmpty())
        hints.removeAll(lan.ips.first());
    return hints;
}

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
