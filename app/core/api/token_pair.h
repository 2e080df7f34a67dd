#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace kestrova {

// A NAS session as the NAS hands it out: the access and refresh tokens, and
// the user's key in the cloud device registry when the NAS gives one (for
// the account card).
struct TokenPair {
    QString accessToken;
    QString refreshToken;
    std::optional<QString> registryKey;

    // "access_token" and "refresh_token" must be strings, "registry_key" a
    // string or absent (null counts as absent); anything else, or an answer
    // that is not an object, throws JsonDecodeError.
    static TokenPair fromJson(const Json &object);

    bool operator==(const TokenPair &) const = default;
};

} // namespace kestrova
