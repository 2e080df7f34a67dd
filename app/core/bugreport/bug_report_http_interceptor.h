#pragma once

#include "core/http/http_interceptor.h"

namespace kestrova {

class ReportBreadcrumbTrail;

// Records one network breadcrumb per NAS request with its outcome and
// duration ("GET /api/v1/files -> 200, 84ms"); passes everything on unchanged.
class BugReportHttpInterceptor final : public HttpInterceptor {
public:
    static inline const QString stopwatchKey = QStringLiteral("kestrova_bugreport.stopwatch");

    explicit BugReportHttpInterceptor(ReportBreadcrumbTrail &trail) : _trail(trail) {}

    QCoro::Task<RequestStep> onRequest(RequestOptions options) override;
    QCoro::Task<HttpResponse> onResponse(HttpResponse response) override;
    QCoro::Task<ErrorStep> onError(HttpError error) override;

private:
    void record(const RequestOptions &request, const QString &outcome);

    ReportBreadcrumbTrail &_trail;
};

} // namespace kestrova
