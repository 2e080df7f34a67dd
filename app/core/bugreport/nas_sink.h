#pragma once

#include "core/bugreport/report_sink.h"

#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

class HttpClient;

// Posts a report to the active NAS ("/api/v1/bugreports", multipart), where
// its administrators read it back. A report waits (retryable) while its
// reporter is not the one signed in, or while its NAS is not the active one.
class NasSink final : public ReportSink {
public:
    static constexpr qsizetype maxDescriptionBytes = 32768;
    static constexpr qsizetype maxContactBytes = 256;
    static constexpr qsizetype maxSignalsAndBreadcrumbsBytes = 262144;
    static constexpr qsizetype maxAttachmentsAndLogsBytes = 10485760;
    static constexpr qsizetype logsLimit = 3145728;

    using TextGetter = std::function<std::optional<QString>()>;

    NasSink(std::function<std::shared_ptr<HttpClient>()> client, TextGetter currentReporter, TextGetter activeDeviceId);

    QString id() const override { return QStringLiteral("nas"); }
    QCoro::Task<SinkResult> send(BugReport report) override;

    // {"description", "app_version", …, "contact"}: the form field "report".
    static Json nasEnvelope(const BugReport &report);
    // The first limit the report breaks, if any.
    static std::optional<QString> capViolation(const BugReport &report);

private:
    std::function<std::shared_ptr<HttpClient>()> _client;
    TextGetter _currentReporter;
    TextGetter _activeDeviceId;
};

} // namespace kestrova
