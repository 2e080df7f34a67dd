/*
 * Defines the shared allow-all and deny-all capability sets and decodes the capabilities value,
 * where each missing flag defaults to true.
 */
#include "core/api/file_capabilities.h"

namespace kestrova {

const FileCapabilities FileCapabilities::allowAll{};
const FileCapabilities FileCapabilities::denyAll{false, false, false, false};

FileCapabilities FileCapabilities::fromJson(const Json &value)
{
    // null, an array or a string all give allowAll.
    if (!value.is_object())
        return allowAll;
    return {json::readBool(value, "can_write", true), json::readBool(value, "can_trash", true),
            json::readBool(value, "can_version", true), json::readBool(value, "can_share", true)};
}

} // namespace kestrova
