/*
 * Serialises bug reports to envelope, logs and storage JSON, reads them back, and makes report
 * ids. The envelope holds the scalar fields, signals, breadcrumbs, remote ids and counts. Storage
 * JSON adds the full log arrays and attachment metadata. Attachment bytes reach fromStorageJson
 * separately. Every path ends in the BugReport constructor, which converts the time to UTC and
 * redacts the text.
 */
#include "core/bugreport/bug_report.h"

#include "core/bugreport/log_entry_json.h"
#include "platform/logging/redact_secrets.h"

#include <openssl/rand.h>

#include <array>

namespace kestrova {
namespace {

// An absent optional is written as JSON null.
Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(json::utf8(*text)) : Json(nullptr);
}

// A duplicate name in the map keeps only its last value in the object.
Json textMap(const SignalMap &values)
{
    Json object = Json::object();
    for (const auto &[name, value] : values)
        object[json::utf8(name)] = json::utf8(value);
    return object;
}

// Each value must be a JSON string. A missing key arrives here as null, which is not an object, so
// it throws "<what> is not an object".
SignalMap readTextMap(const Json &object, const char *what)
{
    if (!object.is_object())
        throw JsonDecodeError(std::string(what) + " is not an object");
    SignalMap values;
    for (const auto &[name, value] : object.items()) {
        if (!value.is_string())
            throw JsonDecodeError(std::string(what) + " holds a value that is not a string");
        values.emplace_back(json::text(name), json::text(value.get<std::string>()));
    }
    return values;
}

// A missing array arrives as null and throws. Each element must be an object before read is called
// on it.
template <class T, class Read>
std::vector<T> readObjects(const Json &array, const char *what, Read read)
{
    if (!array.is_array())
        throw JsonDecodeError(std::string(what) + " is not an array");
    std::vector<T> items;
    for (const Json &element : array)
        items.push_back(read(json::requireObject(element, what)));
    return items;
}

Json entriesJson(const std::vector<LogEntry> &entries)
{
    Json array = Json::array();
    for (const LogEntry &entry : entries)
        array.push_back(logEntryToJson(entry));
    return array;
}

} // namespace

BugReportSchemaTooNewException::BugReportSchemaTooNewException(qint64 storedVersion)
    : std::runtime_error("BugReport schema_version " + std::to_string(storedVersion) +
                         " is newer than the max supported version " + std::to_string(maxSupportedVersion)),
      _storedVersion(storedVersion)
{
}

BugReport::BugReport(BugReportFields fields) : _f(std::move(fields))
{
    // Converted here so that every report, including one read from storage or made by copyWith,
    // holds its time in UTC.
    _f.createdAt = _f.createdAt.toUtc();
    // Runs on every construction, so copyWith and fromStorageJson redact text that was already
    // redacted.
    _f.text = redactSecrets(_f.text);
}

QString BugReport::shortId() const
{
    // For example "12ab34cd-56ef-..." gives "12ab34".
    return QString(_f.id).remove(QLatin1Char('-')).left(6);
}

BugReport BugReport::copyWith(const RemoteIds &remoteIds) const
{
    BugReportFields fields = _f;
    // A sink id already present keeps its position with the new value; unknown ones are appended
    // in the given order.
    for (const auto &[sink, remote] : remoteIds) {
        auto known = std::find_if(fields.remoteIds.begin(), fields.remoteIds.end(),
                                  [&](const auto &entry) { return entry.first == sink; });
        if (known != fields.remoteIds.end())
            known->second = remote;
        else
            fields.remoteIds.emplace_back(sink, remote);
    }
    return BugReport(std::move(fields));
}

Json BugReport::toEnvelopeJson() const
{
    Json object = Json::object();
    object["schema_version"] = schemaVersion;
    object["id"] = json::utf8(_f.id);
    object["created_at"] = json::utf8(_f.createdAt.toIso8601());
    object["text"] = json::utf8(_f.text);
    object["reporter_uid"] = optionalText(_f.reporterUid);
    object["contact"] = optionalText(_f.contact);
    object["signals"] = textMap(_f.signalValues);
    Json crumbs = Json::array();
    for (const Breadcrumb &crumb : _f.breadcrumbs)
        crumbs.push_back(crumb.toJson());
    object["breadcrumbs"] = std::move(crumbs);
    object["remote_ids"] = textMap(_f.remoteIds);
    // Only counts of attachments and logs go in the envelope; the entries themselves are added by
    // toStorageJson.
    object["attachment_count"] = _f.attachments.size();
    object["log_count"] = _f.logs.size();
    object["previous_session_log_count"] = _f.previousSessionLogs.size();
    return object;
}

Json BugReport::logsJson(const std::vector<LogEntry> &current, const std::vector<LogEntry> &previous)
{
    Json object = Json::object();
    object["current"] = entriesJson(current);
    object["previous_session"] = entriesJson(previous);
    return object;
}

Json BugReport::toLogsJson() const
{
    return logsJson(_f.logs, _f.previousSessionLogs);
}

Json BugReport::toStorageJson() const
{
    Json object = toEnvelopeJson();
    object["logs"] = toLogsJson();
    Json metas = Json::array();
    for (const Attachment &attachment : _f.attachments)
        metas.push_back(attachment.toMetaJson());
    object["attachments"] = std::move(metas);
    return object;
}

BugReport BugReport::fromStorageJson(const Json &document, std::vector<Attachment> attachments)
{
    json::requireObject(document, "bug report");
    // A document without schema_version is read as version 1; only versions above
    // maxSupportedVersion are rejected.
    const qint64 version = json::readOptionalInt(document, "schema_version").value_or(1);
    if (version > BugReportSchemaTooNewException::maxSupportedVersion)
        throw BugReportSchemaTooNewException(version);
    // Presence is checked first, so a report without logs fails with its own message.
    if (!document.contains("logs"))
        throw JsonDecodeError("bug report without logs");
    const Json &logs = json::requireObject(document["logs"], "logs");
    BugReportFields fields;
    fields.id = json::requireString(document, "id");
    const auto createdAt = Timestamp::parseIso8601(json::requireString(document, "created_at"));
    if (!createdAt)
        throw JsonDecodeError("created_at does not parse");
    fields.createdAt = *createdAt;
    fields.text = json::requireString(document, "text");
    // Despite value() with a default, "signals" and "breadcrumbs" are in effect required: the null
    // default is rejected by readTextMap and readObjects. The same holds for the two log arrays.
    fields.signalValues = readTextMap(document.value("signals", Json()), "signals");
    fields.breadcrumbs =
        readObjects<Breadcrumb>(document.value("breadcrumbs", Json()), "breadcrumbs", &Breadcrumb::fromJson);
    fields.logs = readObjects<LogEntry>(logs.value("current", Json()), "logs.current", &logEntryFromJson);
    fields.previousSessionLogs =
        readObjects<LogEntry>(logs.value("previous_session", Json()), "logs.previous_session", &logEntryFromJson);
    // Only "remote_ids" may be absent, leaving the list empty.
    if (document.contains("remote_ids"))
        fields.remoteIds = readTextMap(document["remote_ids"], "remote_ids");
    fields.reporterUid = json::readOptionalString(document, "reporter_uid");
    fields.contact = json::readOptionalString(document, "contact");
    // Attachments come from the caller; the stored "attachments" metadata array is not read here.
    fields.attachments = std::move(attachments);
    return BugReport(std::move(fields));
}

QString newReportId()
{
    std::array<unsigned char, 16> bytes{};
    // RAND_bytes returns 1 on success; any other result throws rather than using weak bytes.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("the secure random generator failed");
    // Sets the version nibble to 4 and the variant bits to 10, as RFC 4122 requires for random
    // UUIDs.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes.data()), 16).toHex());
    // The 32 hex characters are split 8-4-4-4-12.
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
           hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
}

} // namespace kestrova
