/*
 * Converts sink outcomes to and from JSON, using the same status text in both directions so that a
 * stored result reads back as the status that was written.
 */
#include "core/bugreport/report_sink.h"

namespace kestrova {

QString sinkStatusName(SinkStatus status)
{
    switch (status) {
    case SinkStatus::ok: return QStringLiteral("ok");
    case SinkStatus::retryable: return QStringLiteral("retryable");
    case SinkStatus::permanent: return QStringLiteral("permanent");
    }
    // Reached only for a value outside the three enumerators; the resulting empty name matches no
    // status in fromJson.
    return {};
}

Json SinkResult::toJson() const
{
    Json object = Json::object();
    object["status"] = json::utf8(sinkStatusName(status));
    // An absent message or id is written as null, not left out.
    object["message"] = message ? Json(json::utf8(*message)) : Json(nullptr);
    object["remote_id"] = remoteId ? Json(json::utf8(*remoteId)) : Json(nullptr);
    return object;
}

SinkResult SinkResult::fromJson(const Json &object)
{
    json::requireObject(object, "sink result");
    const QString name = json::requireString(object, "status");
    // Matches the text against each enumerator's name, so a new status must be added here as well
    // as in sinkStatusName.
    for (SinkStatus status : {SinkStatus::ok, SinkStatus::retryable, SinkStatus::permanent})
        if (sinkStatusName(status) == name)
            return SinkResult{status, json::readOptionalString(object, "message"),
                              json::readOptionalString(object, "remote_id")};
    throw JsonDecodeError("unknown sink status");
}

} // namespace kestrova
