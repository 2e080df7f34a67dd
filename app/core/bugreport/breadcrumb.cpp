/*
 * Turns breadcrumbs into JSON objects and back. New ones are stamped with the wall-clock time cut
 * to microseconds. Every construction redacts the message, including breadcrumbs read back from
 * JSON.
 */
#include "core/bugreport/breadcrumb.h"

#include "platform/logging/redact_secrets.h"

#include <chrono>

namespace kestrova {
namespace {

// fromJson maps a stored name back to its kind through this list. A new enumerator must be added
// here as well as in breadcrumbKindName, or stored crumbs of that kind will not read back.
constexpr BreadcrumbKind allBreadcrumbKinds[] = {BreadcrumbKind::navigation, BreadcrumbKind::network,
                                                 BreadcrumbKind::lifecycle, BreadcrumbKind::explicitCrumb};

Timestamp breadcrumbNow()
{
    return Timestamp(std::chrono::time_point_cast<Microseconds>(std::chrono::system_clock::now()), false);
}

} // namespace

QString breadcrumbKindName(BreadcrumbKind kind)
{
    switch (kind) {
    case BreadcrumbKind::navigation: return QStringLiteral("navigation");
    case BreadcrumbKind::network: return QStringLiteral("network");
    case BreadcrumbKind::lifecycle: return QStringLiteral("lifecycle");
    // explicitCrumb is written as "explicit".
    case BreadcrumbKind::explicitCrumb: return QStringLiteral("explicit");
    }
    // Only reached for a value outside the enumerators; the empty name matches no kind in
    // fromJson.
    return {};
}

// value_or evaluates breadcrumbNow() even when a time is given, but that time is used only when ts
// is empty.
Breadcrumb::Breadcrumb(QString area, BreadcrumbKind kind, const QString &message, std::optional<Timestamp> ts)
    : _ts(ts.value_or(breadcrumbNow())), _kind(kind), _area(std::move(area)), _message(redactSecrets(message))
{
}

Json Breadcrumb::toJson() const
{
    Json object = Json::object();
    // Converted to UTC before writing, whatever zone the stamp carries.
    object["ts"] = json::utf8(_ts.toUtc().toIso8601());
    object["kind"] = json::utf8(breadcrumbKindName(_kind));
    object["area"] = json::utf8(_area);
    object["message"] = json::utf8(_message);
    return object;
}

Breadcrumb Breadcrumb::fromJson(const Json &object)
{
    json::requireObject(object, "breadcrumb");
    const auto ts = Timestamp::parseIso8601(json::requireString(object, "ts"));
    if (!ts)
        throw JsonDecodeError("breadcrumb time does not parse");
    const QString kindName = json::requireString(object, "kind");
    for (BreadcrumbKind kind : allBreadcrumbKinds)
        if (breadcrumbKindName(kind) == kindName)
            return Breadcrumb(json::requireString(object, "area"), kind, json::requireString(object, "message"), ts);
    throw JsonDecodeError("unknown breadcrumb kind");
}

} // namespace kestrova
