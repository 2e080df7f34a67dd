/*
 * Converts a recovery half to and from its JSON object, storing the creation time as whole
 * milliseconds since the epoch.
 */
#include "core/api/recovery_half.h"

namespace kestrova {

Json RecoveryHalf::toJson() const
{
    // Dividing the microseconds by 1000 drops the part below a millisecond: 5123456 µs is written
    // as 5123 and reads back as 5123000 µs.
    return Json{{"escrow_id", json::utf8(escrowId)},
                {"rk_cloud", json::utf8(rkCloud)},
                {"created_at", createdAt.microsSinceEpoch() / 1000}};
}

std::optional<RecoveryHalf> RecoveryHalf::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto escrow = object.find("escrow_id");
    const auto key = object.find("rk_cloud");
    const auto created = object.find("created_at");
    // Any missing key or wrong type answers nothing rather than a half-filled value.
    if (escrow == object.end() || !escrow->is_string() || key == object.end() || !key->is_string()
        || created == object.end() || !created->is_number_integer())
        return std::nullopt;
    return RecoveryHalf{json::text(escrow->get<std::string>()), json::text(key->get<std::string>()),
                        Timestamp::fromMicrosSinceEpoch(created->get<qint64>() * 1000)};
}

} // namespace kestrova
