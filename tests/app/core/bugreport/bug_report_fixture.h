/*
 * Builds a reusable report for bug report tests. The fields hold a fixed id and creation time, a
 * short text, and the four signals app.version, app.build, app.platform and route.current. They
 * also hold one navigation breadcrumb and two log lines from different components. All timestamps
 * share createdAt, so serialised output stays fixed; callers may pass another id, and sampleReport
 * wraps the same fields in a BugReport.
 */
#pragma once

#include "core/bugreport/bug_report.h"

namespace kestrova::testing {

// A report with the signals every sink needs, one breadcrumb and two log lines.
inline BugReportFields sampleReportFields(QString id = QStringLiteral("0f3a9c2e-51d4-4b7a-9e0c-2a6d8f1b3c4d"))
{
    BugReportFields fields;
    fields.id = std::move(id);
    fields.createdAt = Timestamp::fromMicrosSinceEpoch(1'740'820'502'125'000);
    fields.text = QStringLiteral("The upload stalled at 40 %");
    fields.signalValues = {{QStringLiteral("app.version"), QStringLiteral("1.0.6")},
                           {QStringLiteral("app.build"), QStringLiteral("1")},
                           {QStringLiteral("app.platform"), QStringLiteral("linux")},
                           {QStringLiteral("route.current"), QStringLiteral("/files")}};
    // The breadcrumb and logs reuse createdAt so their time matches the report's.
    fields.breadcrumbs = {Breadcrumb(QStringLiteral("nav"), BreadcrumbKind::navigation, QStringLiteral("push FilesScreen"),
                                     fields.createdAt)};
    fields.logs = {LogEntry{QStringLiteral("p2p"), LogLevel::info, QStringLiteral("route lan"), fields.createdAt},
                   LogEntry{QStringLiteral("auth"), LogLevel::warn, QStringLiteral("refresh failed"), fields.createdAt}};
    return fields;
}

inline BugReport sampleReport(QString id = QStringLiteral("0f3a9c2e-51d4-4b7a-9e0c-2a6d8f1b3c4d"))
{
    return BugReport(sampleReportFields(std::move(id)));
}

} // namespace kestrova::testing
