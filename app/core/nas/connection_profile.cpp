/*
 * Converts a NAS connection profile to and from JSON and builds changed copies of it. Each
 * operation copies the profile and replaces only the blocks it names, which lets a caller merge
 * profiles by choosing which blocks to keep. The LAN block changes only through copyWithLanIps,
 * and the remote blocks are taken from another profile. Whether remote access differs is judged on
 * compact JSON text, while whether the routes differ is judged field by field.
 */
#include "core/nas/connection_profile.h"

namespace kestrova {

ConnectionProfile ConnectionProfile::fromJson(const Json &object)
{
    // Checked first, so a value that is not an object fails with this label before any member is
    // read.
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
    // The whole LAN block is replaced, not merged: earlier addresses are dropped and the block is
    // marked healthy.
    copy.lan = EndpointDetails{.ips = ips, .port = port, .healthy = true};
    if (name && !name->isEmpty())
        copy.deviceName = *name;
    return copy;
}

ConnectionProfile ConnectionProfile::withRemoteAccessFrom(const ConnectionProfile &other) const
{
    ConnectionProfile copy = withRemoteAccessBlocks(other.cloudflare, other.customDomain, other.p2p);
    // The name is copied only from the same device, so another NAS's profile can supply remote
    // blocks but cannot rename this one.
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
    // Decided per block by its own isEmpty. For example, a disabled tunnel with no URL takes the
    // other profile's tunnel, while a custom domain that is already known is kept.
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
    // Compares the serialized text of the three blocks. Because toJson leaves out an empty
    // port_note, an empty note and an absent one compare equal.
    return json::compact(remoteAccessJson()) != json::compact(other.remoteAccessJson());
}

bool ConnectionProfile::remoteRoutesDifferFrom(const ConnectionProfile &other) const
{
    // Only the fields that define a route are compared. A tunnel that turns unhealthy but keeps
    // the same enabled flag and URL counts as no difference here.
    return cloudflare.enabled != other.cloudflare.enabled || cloudflare.url != other.cloudflare.url
        || customDomain.enabled != other.customDomain.enabled || customDomain.domain != other.customDomain.domain
        || p2p.enabled != other.p2p.enabled || p2p.publicKey != other.p2p.publicKey
        || p2p.certFingerprint != other.p2p.certFingerprint || p2p.signalKey != other.p2p.signalKey;
}

QStringList ConnectionProfile::lanHintsFrom(const ConnectionProfile &other) const
{
    // The addresses of a different device give no hints at all.
    if (other.deviceId != deviceId)
        return {};
    QStringList hints = other.lan.ips;
    if (lan.port == other.lan.port && !lan.ips.isEmpty())
        hints.removeAll(lan.ips.first());
    return hints;
}

} // namespace kestrova
