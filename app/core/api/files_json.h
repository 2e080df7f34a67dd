#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <string_view>

namespace kestrova::filesjson {

// Reads of the files API's lenient members. Absent or null members give the
// fallback; a member of another JSON type throws JsonDecodeError.

// Any JSON number, a fraction cut toward zero.
qint64 readTruncatedInt(const Json &object, std::string_view key, qint64 fallback);
// ISO 8601 text; missing or unreadable text is the local time now.
Timestamp readTimeOrNow(const Json &object, std::string_view key);

} // namespace kestrova::filesjson
