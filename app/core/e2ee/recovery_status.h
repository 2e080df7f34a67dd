#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <optional>

namespace kestrova {

// The NAS's side of phone recovery for the signed-in user.
struct RecoveryStatus {
    bool enabled = false;
    std::optional<Timestamp> createdAt;
    std::optional<Timestamp> lastUsedAt;

    // "enabled" must be a bool (JsonDecodeError otherwise); the times are
    // read only when they are strings holding a time.
    static RecoveryStatus fromJson(const Json &object);
};

} // namespace kestrova
