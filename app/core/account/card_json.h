#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QString>

#include <optional>
#include <string_view>

// Lenient member readers shared by the account card's JSON forms:
// a member of another type than expected reads as absent. Only the connection
// blocks are strict, through their own readers.
namespace kestrova::card_json {

// The member when it is text, else empty text.
QString text(const Json &object, std::string_view key);
// The member when it is text, else none.
std::optional<QString> optionalText(const Json &object, std::string_view key);
// The member when it is text of at least one character, else none.
std::optional<QString> nonEmptyText(const Json &object, std::string_view key);
// The member when it is an object, else an empty object (the block reader's defaults).
Json block(const Json &object, std::string_view key);
// The member's text form parsed as an ISO-8601 date-time; the epoch (UTC)
// when it is missing or cannot be parsed.
Timestamp time(const Json &object, std::string_view key);
// UTC, milliseconds (microseconds when not zero) and "Z".
std::string timeText(const Timestamp &time);

} // namespace kestrova::card_json
