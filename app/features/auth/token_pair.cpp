/*
 * Decodes the token pair from a JSON object. It throws JsonDecodeError when the value is not an
 * object or when either token is missing or not a string; registry_key is optional.
 */
#include "features/auth/token_pair.h"

#include <string>

namespace kestrova {
namespace {

QString requiredString(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        throw JsonDecodeError(std::string("the token pair has no string \"") + key + "\"");
    return json::text(found->get<std::string>());
}

} // namespace

TokenPair TokenPair::fromJson(const Json &object)
{
    json::requireObject(object, "token pair");
    return {
        .accessToken = requiredString(object, "access_token"),
        .refreshToken = requiredString(object, "refresh_token"),
        .registryKey = json::readOptionalString(object, "registry_key"),
    };
}

} // namespace kestrova
