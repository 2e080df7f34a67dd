/*
 * Converts a NAS entry to and from a connection profile and the cloud and cache JSON forms, and
 * answers how to reach it. The profile conversions map the shared connection blocks. The card-only
 * fields (role, last seen, registry key, tombstone, pending flag) are filled in on the way in and
 * dropped on the way out. The JSON readers use the lenient card_json helpers, while the connection
 * blocks use their own readers. candidateUrls delegates to candidateUrlsFor so every caller builds
 * LAN URLs the same way.
 */
#include "core/account/card_nas_entry.h"

#include "core/account/card_json.h"
#include "core/nas/lan_url.h"

namespace kestrova {

CardNasEntry CardNasEntry::fromConnectionProfile(const ConnectionProfile &profile, Timestamp lastSeen, QString role,
                                                 std::optional<QString> registryKey)
{
    EndpointDetails lan = profile.lan;
    lan.ips.removeIf([](const QString &ip) { return ip == QLatin1String("127.0.0.1") || ip == QLatin1String("::1"); });
    // A new entry always starts untombstoned and not pending sync.
    return {
        .deviceId = profile.deviceId,
        .name = profile.deviceName,
        .role = std::move(role),
        .lan = std::move(lan),
        .cloudflare = profile.cloudflare,
        .lastSeen = lastSeen,
        .registryKey = std::move(registryKey),
        .tombstoneKind = std::nullopt,
        .pendingSync = false,
        .customDomain = profile.customDomain,
        .p2p = profile.p2p,
    };
}

ConnectionProfile CardNasEntry::toConnectionProfile() const
{
    return {
        .deviceId = deviceId,
        .deviceName = name,
        .lan = lan,
        .cloudflare = cloudflare,
        .customDomain = customDomain,
        .p2p = p2p,
    };
}

// nonEmptyText turns an empty registry_key or tombstone_kind into none, keeping both never empty.
CardNasEntry CardNasEntry::fromEntryJson(const QString &deviceId, const Json &object)
{
    return {
        .deviceId = deviceId,
        .name = card_json::text(object, "name"),
        .role = card_json::text(object, "role"),
        .lan = EndpointDetails::fromJson(card_json::block(object, "lan")),
        .cloudflare = CloudflareDetails::fromJson(card_json::block(object, "cloudflare")),
        .lastSeen = card_json::time(object, "last_seen"),
        .registryKey = card_json::nonEmptyText(object, "registry_key"),
        .tombstoneKind = card_json::nonEmptyText(object, "tombstone_kind"),
        .pendingSync = object.is_object() && object.contains("pending_sync") && object.at("pending_sync") == Json(true),
        .customDomain = CustomDomainDetails::fromJson(card_json::block(object, "custom_domain")),
        .p2p = P2PDetails::fromJson(card_json::block(object, "p2p")),
    };
}

Json CardNasEntry::toEntryJson() const
{
    Json out{{"name", json::utf8(name)},
             {"role", json::utf8(role)},
             {"lan", lan.toJson()},
             {"cloudflare", cloudflare.toJson()},
             {"last_seen", card_json::timeText(lastSeen)}};
    // Absent optionals are left out rather than written as null.
    if (registryKey)
        out["registry_key"] = json::utf8(*registryKey);
    if (tombstoneKind)
        out["tombstone_kind"] = json::utf8(*tombstoneKind);
    out["custom_domain"] = customDomain.toJson();
    out["p2p"] = p2p.toJson();
    return out;
}

Json CardNasEntry::toCacheEntryJson() const
{
    Json out = toEntryJson();
    // The cloud form never carries the pending flag; only the cache form adds it.
    out["pending_sync"] = pendingSync;
    return out;
}

CardNasEntry CardNasEntry::copyWith(std::optional<bool> newPendingSync, std::optional<QString> newTombstoneKind) const
{
    CardNasEntry copy = *this;
    if (newPendingSync)
        copy.pendingSync = *newPendingSync;
    // An empty kind would break "never empty"; like an omitted one it keeps the current value.
    if (newTombstoneKind && !newTombstoneKind->isEmpty())
        copy.tombstoneKind = std::move(newTombstoneKind);
    return copy;
}

bool CardNasEntry::hasSameData(const CardNasEntry &other) const
{
    // pendingSync is not compared, so a pending copy matches its synced twin; besides equal times,
    // both must agree on being UTC.
    return deviceId == other.deviceId && name == other.name && role == other.role && lastSeen == other.lastSeen
        && lastSeen.isUtc() == other.lastSeen.isUtc() && registryKey == other.registryKey
        && tombstoneKind == other.tombstoneKind && lan.port == other.lan.port && lan.healthy == other.lan.healthy
        && lan.ips == other.lan.ips && cloudflare.enabled == other.cloudflare.enabled
        && cloudflare.url == other.cloudflare.url && cloudflare.healthy == other.cloudflare.healthy
        && customDomain.enabled == other.customDomain.enabled && customDomain.domain == other.customDomain.domain
        && customDomain.healthy == other.customDomain.healthy && p2p.enabled == other.p2p.enabled
        && p2p.publicKey == other.p2p.publicKey && p2p.certFingerprint == other.p2p.certFingerprint
        && p2p.signalKey == other.p2p.signalKey;
}

std::optional<QString> CardNasEntry::primaryAddress() const
{
    // The first LAN address in the block's order; none when the block lists no address.
    if (lan.ips.isEmpty())
        return std::nullopt;
    return lan.ips.first();
}

QStringList CardNasEntry::candidateUrls(const std::optional<QString> &servingOrigin) const
{
    return candidateUrlsFor(lan, servingOrigin);
}

QStringList candidateUrlsFor(const EndpointDetails &lan, const std::optional<QString> &servingOrigin)
{
    QStringList urls;
    // For example origin O with ips [A, B] and port P gives [O, url(A,P), url(B,P)]; with no
    // origin the list starts at A.
    if (servingOrigin)
        urls.append(*servingOrigin);
    for (const QString &ip : lan.ips)
        urls.append(lanUrl(ip, lan.port));
    return urls;
}

} // namespace kestrova
