#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QString>

#include <optional>

namespace kestrova {

// The cloud half of a NAS's phone-assisted recovery escrow. The two texts are
// opaque here; the time is kept to the millisecond.
struct RecoveryHalf {
    QString escrowId;
    QString rkCloud;
    Timestamp createdAt;

    // {"escrow_id", "rk_cloud", "created_at": UTC milliseconds}.
    Json toJson() const;
    // Nothing unless both texts are texts and the time an integer.
    static std::optional<RecoveryHalf> fromJson(const Json &object);

    bool operator==(const RecoveryHalf &) const = default;
};

} // namespace kestrova
