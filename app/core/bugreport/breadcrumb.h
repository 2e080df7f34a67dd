#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QString>

#include <optional>

namespace kestrova {

enum class BreadcrumbKind { navigation, network, lifecycle, explicitCrumb };

QString breadcrumbKindName(BreadcrumbKind kind);

// One step of the trail before a report: a page change, a NAS request or a
// lifecycle change. Its message is redacted when it is made.
class Breadcrumb {
public:
    Breadcrumb(QString area, BreadcrumbKind kind, const QString &message, std::optional<Timestamp> ts = std::nullopt);

    const Timestamp &ts() const { return _ts; }
    BreadcrumbKind kind() const { return _kind; }
    const QString &area() const { return _area; }
    const QString &message() const { return _message; }

    // {"ts", "kind", "area", "message"}, "ts" in UTC.
    Json toJson() const;
    // Throws JsonDecodeError for a missing key, a value that is not a string,
    // an unknown kind or a time that does not parse.
    static Breadcrumb fromJson(const Json &object);

private:
    Timestamp _ts;
    BreadcrumbKind _kind;
    QString _area;
    QString _message;
};

} // namespace kestrova
