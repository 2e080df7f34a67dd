/*
 * Converts a NAS's custom domain record to and from JSON, keeping the certificate expiry as ISO
 * 8601 text that may be missing.
 */
#include "core/nas/custom_domain_details.h"

namespace kestrova {

CustomDomainDetails CustomDomainDetails::fromJson(const Json &object)
{
    std::optional<Timestamp> expiry;
    // A missing "cert_expiry" leaves the expiry empty, and toJson then omits the member, so such a
    // record round-trips unchanged.
    if (const auto text = json::readOptionalString(object, "cert_expiry"))
        expiry = Timestamp::parseIso8601(*text);
    return {
        .domain = json::readString(object, "domain"),
        .enabled = json::readBool(object, "enabled"),
        .healthy = json::readBool(object, "healthy"),
        .certExpiry = expiry,
    };
}

Json CustomDomainDetails::toJson() const
{
    Json out{{"domain", json::utf8(domain)}, {"enabled", enabled}, {"healthy", healthy}};
    if (certExpiry)
        out["cert_expiry"] = json::utf8(certExpiry->toIso8601());
    return out;
}

} // namespace kestrova
