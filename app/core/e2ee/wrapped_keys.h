#pragma once

#include "core/e2ee/kdf_params.h"
#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QByteArray>

#include <optional>

namespace kestrova {

// The signed-in user's key record on the active NAS: the passphrase's salt
// and Argon2id settings, the master key wrapped by the KEK, and the
// verifier of the KEK. Nothing in it opens anything without the passphrase.
struct WrappedKeys {
    QByteArray kdfSalt;
    KdfParams kdfParams;
    QByteArray wrappedMasterKey;
    QByteArray verifier;
    std::optional<Timestamp> createdAt; // read only, never sent

    // {"kdf_salt", "kdf_params", "wrapped_master_key", "verifier"}, bytes in base64.
    Json toJson() const;
    // A missing or mistyped field, or base64 that does not decode, throws
    // JsonDecodeError; Argon2id settings out of bounds throw
    // E2eeFormatException. "created_at" is read only when it is a string
    // holding a time.
    static WrappedKeys fromJson(const Json &object);

    bool operator==(const WrappedKeys &) const = default;
};

} // namespace kestrova
