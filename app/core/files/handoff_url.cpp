/*
 * Reads the two fields of a NAS handoff answer: the path, which must be absolute with exactly one
 * leading slash, and an optional expiry time.
 */
#include "core/files/handoff_url.h"

namespace kestrova {

QString HandoffUrl::pathOf(const Json &answer)
{
    // An answer that is not an object is treated like one without the field, so an array, text or
    // null answer ends in HandoffFormatError.
    const auto path = answer.is_object() ? answer.find("path") : answer.end();
    if (path == answer.end() || !path->is_string())
        throw HandoffFormatError();
    const std::string &text = path->get_ref<const std::string &>();
    // "//host/…" would lead the link to another host.
    if (!text.starts_with('/') || text.starts_with("//"))
        throw HandoffFormatError();
    return json::text(text);
}

std::optional<Timestamp> HandoffUrl::expiryOf(const Json &answer)
{
    const auto expiry = answer.is_object() ? answer.find("expires_at") : answer.end();
    // An explicit null is treated like a missing field, and both mean the link has no known
    // expiry.
    if (expiry == answer.end() || expiry->is_null())
        return std::nullopt;
    if (!expiry->is_string())
        throw JsonDecodeError("expires_at is not text");
    return Timestamp::parseIso8601(json::text(expiry->get_ref<const std::string &>()));
}

} // namespace kestrova
