/*
 * Reads and writes a NAS's LAN endpoint as JSON: an address list, a port with defaultPort as
 * readInt's fallback, and a health flag.
 */
#include "core/nas/endpoint_details.h"

namespace kestrova {

EndpointDetails EndpointDetails::fromJson(const Json &object)
{
    return {
        .ips = json::readStringList(object, "ips"),
        .port = static_cast<int>(json::readInt(object, "port", defaultPort)),
        .healthy = json::readBool(object, "healthy"),
    };
}

Json EndpointDetails::toJson() const
{
    Json ipsJson = Json::array();
    // Addresses are written in list order, so the first one stays first after a round trip.
    for (const QString &ip : ips)
        ipsJson.push_back(json::utf8(ip));
    return Json{{"ips", std::move(ipsJson)}, {"port", port}, {"healthy", healthy}};
}

} // namespace kestrova
