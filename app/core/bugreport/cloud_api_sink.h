#pragma once

#include "core/bugreport/report_sink.h"
#include "core/http/request_body.h"

#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

class HttpClient;

// Puts a report to the cloud account API in three steps: the report document,
// one PUT per attachment that fits, then the gzip log bundle. Every attempt
// repeats them all; the paths are keyed by the report id. A report waits
// (retryable) while its reporter is not the one signed in, so that nobody's
// screenshot or logs go out under another person's account.
class CloudApiSink final : public ReportSink {
public:
    static constexpr qsizetype sizeLimit = 716800;

    using IdTokenGetter = std::function<QCoro::Task<std::optional<QString>>()>;
    using TextGetter = std::function<std::optional<QString>()>;

    CloudApiSink(std::shared_ptr<HttpClient> client, IdTokenGetter idToken, QString origin, TextGetter currentReporter);

    QString id() const override { return QStringLiteral("cloud"); }
    QCoro::Task<SinkResult> send(BugReport report) override;

    static Json reportDocument(const BugReport &report, qsizetype logBundleSize);

private:
    // Empty when the PUT succeeded, else the result to return.
    QCoro::Task<std::optional<SinkResult>> put(QString path, RequestBody body, QString idToken, QString partKind);

    std::shared_ptr<HttpClient> _client;
    IdTokenGetter _idToken;
    QString _origin;
    TextGetter _currentReporter;
};

} // namespace kestrova
