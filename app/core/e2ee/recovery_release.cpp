/*
 * Reads the NAS's release of a phone-recovery escrow, decoding each of its three base64 fields.
 */
#include "core/e2ee/recovery_release.h"

#include "core/e2ee/e2ee_json.h"

namespace kestrova {

RecoveryRelease RecoveryRelease::fromJson(const Json &object)
{
    json::requireObject(object, "the recovery release");
    // The fields are read in struct order; the first one missing or not base64 throws.
    return RecoveryRelease{e2eeJson::requireBase64(object, "escrow_id"), e2eeJson::requireBase64(object, "rk_nas"),
                           e2eeJson::requireBase64(object, "wrapped_master_key")};
}

} // namespace kestrova
