/*
 * Turns the NAS's JSON verdict into an OIDCCompletionPayload: the object shape is checked, each
 * known key is read as an optional string, and the status text is mapped to the enum, with error
 * as the fallback.
 */
#include "features/auth/oidc_completion_payload.h"

namespace kestrova {
namespace {

OIDCCompletionStatus statusOf(const std::optional<QString> &text)
{
    // Matching is exact and case-sensitive. An absent status compares unequal to every literal, so
    // absent and unknown text both yield error.
    if (text == QLatin1String("ok"))
        return OIDCCompletionStatus::ok;
    if (text == QLatin1String("pending"))
        return OIDCCompletionStatus::pending;
    if (text == QLatin1String("totp_required"))
        return OIDCCompletionStatus::totpRequired;
    if (text == QLatin1String("totp_setup_required"))
        return OIDCCompletionStatus::totpSetupRequired;
    return OIDCCompletionStatus::error;
}

} // namespace

OIDCCompletionPayload OIDCCompletionPayload::fromJson(const Json &object)
{
    json::requireObject(object, "the sign-in verdict");
    // Accepted and not used; still, they must be strings.
    for (const char *key : {"role", "user_id", "device_id", "state"})
        json::readOptionalString(object, key);
    OIDCCompletionPayload payload;
    // Status is read and mapped before the other fields, and fromJson never throws over its value.
    payload.status = statusOf(json::readOptionalString(object, "status"));
    payload.message = json::readOptionalString(object, "message");
    payload.accessToken = json::readOptionalString(object, "access_token");
    payload.refreshToken = json::readOptionalString(object, "refresh_token");
    payload.registryKey = json::readOptionalString(object, "registry_key");
    payload.totpToken = json::readOptionalString(object, "totp_token");
    return payload;
}

} // namespace kestrova
