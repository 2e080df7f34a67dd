/*
 * Converts the direct-session details to and from JSON, using snake_case member names.
 */
#include "core/nas/p2p_details.h"

namespace kestrova {

// All four members are read, and toJson writes the same four names back, so a profile cached as
// JSON keeps them.
P2PDetails P2PDetails::fromJson(const Json &object)
{
    return {
        .enabled = json::readBool(object, "enabled"),
        .publicKey = json::readString(object, "public_key"),
        .certFingerprint = json::readString(object, "cert_fingerprint"),
        .signalKey = json::readString(object, "signal_key"),
    };
}

Json P2PDetails::toJson() const
{
    return Json{{"enabled", enabled},
                {"public_key", json::utf8(publicKey)},
                {"cert_fingerprint", json::utf8(certFingerprint)},
                {"signal_key", json::utf8(signalKey)}};
}

} // namespace kestrova
