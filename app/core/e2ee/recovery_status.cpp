/*
 * Reads the NAS's phone-recovery status. "enabled" is required; the two times are optional.
 */
#include "core/e2ee/recovery_status.h"

#include "core/e2ee/e2ee_json.h"

namespace kestrova {

RecoveryStatus RecoveryStatus::fromJson(const Json &object)
{
    json::requireObject(object, "the recovery status");
    const auto enabled = object.find("enabled");
    if (enabled == object.end() || !enabled->is_boolean())
        throw JsonDecodeError("enabled must be a bool");
    // A time that is absent or not readable leaves its field empty rather than failing the whole
    // status.
    return RecoveryStatus{enabled->get<bool>(), e2eeJson::optionalTime(object, "created_at"),
                          e2eeJson::optionalTime(object, "last_used_at")};
}

} // namespace kestrova
