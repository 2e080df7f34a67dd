/*
 * Reads and writes the tunnel block of a NAS profile, using the NAS's snake_case JSON member
 * names.
 */
#include "core/nas/cloudflare_details.h"

namespace kestrova {

CloudflareDetails CloudflareDetails::fromJson(const Json &object)
{
    return {
        .enabled = json::readBool(object, "enabled"),
        .url = json::readString(object, "url"),
        .healthy = json::readBool(object, "healthy"),
        .portNote = json::readString(object, "port_note"),
    };
}

Json CloudflareDetails::toJson() const
{
    Json out{{"enabled", enabled}, {"url", json::utf8(url)}, {"healthy", healthy}};
    // port_note is written only when it is set, so an empty note is stored as an absent member.
    if (!portNote.isEmpty())
        out["port_note"] = json::utf8(portNote);
    return out;
}

} // namespace kestrova
