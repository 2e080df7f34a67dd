/*
 * Converts a log entry to and from a four-key JSON object. Decoding reports every bad input as
 * JsonDecodeError.
 */
#include "core/bugreport/log_entry_json.h"

#include "platform/logging/redact_secrets.h"

namespace kestrova {
namespace {

LogLevel levelNamed(const QString &name)
{
    // Names are matched against the four levels' own names, so every level logEntryToJson writes
    // maps back.
    for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::warn, LogLevel::error})
        if (logLevelName(level) == name)
            return level;
    throw JsonDecodeError("unknown log level");
}

} // namespace

Json logEntryToJson(const LogEntry &entry)
{
    Json object = Json::object();
    object["ts"] = json::utf8(entry.time.toUtc().toIso8601());
    object["level"] = json::utf8(logLevelName(entry.level));
    object["component"] = json::utf8(entry.component);
    object["message"] = json::utf8(entry.message);
    return object;
}

LogEntry logEntryFromJson(const Json &object)
{
    json::requireObject(object, "log line");
    const auto ts = Timestamp::parseIso8601(json::requireString(object, "ts"));
    if (!ts)
        throw JsonDecodeError("log line time does not parse");
    // Braced initialisers are evaluated left to right, so after the time, the component, level and
    // message are checked in that order, and the first failure decides the error.
    return LogEntry{json::requireString(object, "component"), levelNamed(json::requireString(object, "level")),
                    redactSecrets(json::requireString(object, "message")), *ts};
}

} // namespace kestrova
