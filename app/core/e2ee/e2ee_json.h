#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QByteArray>

#include <optional>
#include <string_view>

namespace kestrova::e2eeJson {

// Standard base64 with padding.
std::string base64(QByteArrayView bytes);
// A member that must be a string of standard base64; JsonDecodeError otherwise.
QByteArray requireBase64(const Json &object, std::string_view key);
// A time only when the member is a string holding an ISO-8601 time.
std::optional<Timestamp> optionalTime(const Json &object, std::string_view key);

} // namespace kestrova::e2eeJson
