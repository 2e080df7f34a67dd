#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace kestrova {

enum class OIDCCompletionStatus { ok, pending, totpRequired, totpSetupRequired, error };

// The NAS's verdict on an organisation sign-in: a session (`ok`), an access
// request an administrator must confirm (`pending`), a two-factor gate, or an
// error with the NAS's message.
struct OIDCCompletionPayload {
    OIDCCompletionStatus status = OIDCCompletionStatus::error;
    std::optional<QString> message;
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<QString> registryKey;
    std::optional<QString> totpToken;

    // An unknown or absent "status" reads as `error`; a known key of another
    // type than string throws JsonDecodeError.
    static OIDCCompletionPayload fromJson(const Json &object);
};

} // namespace kestrova
