/*
 * Converts the key record to and from its JSON object, carrying the byte fields as base64.
 */
#include "core/e2ee/wrapped_keys.h"

#include "core/e2ee/e2ee_json.h"

namespace kestrova {

Json WrappedKeys::toJson() const
{
    // createdAt is left out, so a record that is read and written back carries no time.
    return Json{{"kdf_salt", e2eeJson::base64(kdfSalt)},
                {"kdf_params", kdfParams.toJson()},
                {"wrapped_master_key", e2eeJson::base64(wrappedMasterKey)},
                {"verifier", e2eeJson::base64(verifier)}};
}

WrappedKeys WrappedKeys::fromJson(const Json &object)
{
    json::requireObject(object, "the key record");
    // kdf_params is looked up before any other field, so a record without it fails with this
    // message first.
    const auto params = object.find("kdf_params");
    if (params == object.end())
        throw JsonDecodeError("kdf_params is missing");
    WrappedKeys record;
    record.kdfSalt = e2eeJson::requireBase64(object, "kdf_salt");
    record.kdfParams = KdfParams::fromJson(*params);
    record.wrappedMasterKey = e2eeJson::requireBase64(object, "wrapped_master_key");
    record.verifier = e2eeJson::requireBase64(object, "verifier");
    // created_at is optional, unlike the four fields above.
    record.createdAt = e2eeJson::optionalTime(object, "created_at");
    return record;
}

} // namespace kestrova
