/*
 * Reads a token pair from a NAS answer: the object and both token strings are required, the
 * registry key is optional.
 */
#include "core/api/token_pair.h"

namespace kestrova {

TokenPair TokenPair::fromJson(const Json &object)
{
    json::requireObject(object, "token pair");
    return {
        .accessToken = json::requireString(object, "access_token"),
        .refreshToken = json::requireString(object, "refresh_token"),
        .registryKey = json::readOptionalString(object, "registry_key"),
    };
}

} // namespace kestrova
