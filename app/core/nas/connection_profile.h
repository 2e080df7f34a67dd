#pragma once

#include "core/nas/cloudflare_details.h"
#include "core/nas/custom_domain_details.h"
#include "core/nas/endpoint_details.h"
#include "core/nas/p2p_details.h"
#include "platform/json/json.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrova {

class SecureStorage;

// How one NAS can be reached: its identity, its local addresses and the three
// remote routes it may offer. An immutable value: every change builds a new
// profile. Profiles have no equality of their own; two profiles are the same
// when their compact JSON texts are.
struct ConnectionProfile {
    static constexpr const char *cacheKey = "cached_connection_profile";

    QString deviceId;
    QString deviceName;
    EndpointDetails lan;
    CloudflareDetails cloudflare;
    CustomDomainDetails customDomain;
    P2PDetails p2p;

    // Throws JsonDecodeError when `object` is not an object or a member has the
    // wrong type; absent or null members take their defaults.
    static ConnectionProfile fromJson(const Json &object);
    Json toJson() const;
    QString toCompactJson() const;

    // A new LAN block (healthy) with these addresses and port; the name changes
    // only to a non-empty `deviceName`.
    ConnectionProfile copyWithLanIps(const QStringList &ips, int port,
                                     const std::optional<QString> &deviceName = std::nullopt) const;
    // Own id and LAN block, the other's remote blocks; the other's name only
    // when it is the same NAS and has one.
    ConnectionProfile withRemoteAccessFrom(const ConnectionProfile &other) const;
    ConnectionProfile withRemoteAccessBlocks(const CloudflareDetails &tunnel, const CustomDomainDetails &domain,
                                             const P2PDetails &direct) const;
    // Each empty remote block is taken from the other profile.
    ConnectionProfile fillRemoteAccessFrom(const ConnectionProfile &other) const;

    // True while any of the three remote routes is unknown.
    bool remoteAccessIncomplete() const;
    // Any difference in the remote blocks, health and notes included.
    bool remoteAccessDiffersFrom(const ConnectionProfile &other) const;
    // A difference in what the remote routes are (health, notes and expiry
    // do not count).
    bool remoteRoutesDifferFrom(const ConnectionProfile &other) const;
    // The other profile's addresses of the same NAS, without the address this
    // profile already tries first when both use the same port.
    QStringList lanHintsFrom(const ConnectionProfile &other) const;

    // The cached copy of the active NAS's profile. None of these throws.
    QCoro::Task<> persist(SecureStorage &storage) const;
    static QCoro::Task<std::optional<ConnectionProfile>> loadCached(SecureStorage &storage);
    static QCoro::Task<> clear(SecureStorage &storage);

private:
    Json remoteAccessJson() const;
    static QCoro::Task<> writeCache(SecureStorage &storage, QString text);
};

using CachedProfileLoader = std::function<QCoro::Task<std::optional<ConnectionProfile>>()>;
using CachedProfileClearer = std::function<QCoro::Task<>()>;

// The one way to the cached copy for the flows that read or drop it.
extern const Provider<CachedProfileLoader> connectionCachedProfileProvider;
extern const Provider<CachedProfileClearer> connectionCacheClearProvider;

} // namespace kestrova
