#pragma once

#include "platform/json/json.h"
#include "platform/logging/log_entry.h"

namespace kestrova {

// The JSON form of a log line, on disk and in reports:
// {"ts", "level", "component", "message"}, "ts" in UTC.
Json logEntryToJson(const LogEntry &entry);

// Reads that form back; the message passes the redaction of today's rules.
// Throws JsonDecodeError for a missing key, a value that is not a string, an
// unknown level or a time that does not parse.
LogEntry logEntryFromJson(const Json &object);

} // namespace kestrova
