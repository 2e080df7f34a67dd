/*
 * Stamps each outgoing request with a steady-clock time in its extra values. On a response or an
 * error, it adds a network breadcrumb to the trail with the method, path, outcome and elapsed
 * milliseconds.
 */
#include "core/bugreport/bug_report_http_interceptor.h"

#include "core/bugreport/report_breadcrumb_trail.h"

#include <chrono>

namespace kestrova {
namespace {

qint64 steadyNanos()
{
    // The steady clock keeps durations right even if the system time changes mid-request.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

QCoro::Task<HttpInterceptor::RequestStep> BugReportHttpInterceptor::onRequest(RequestOptions options)
{
    options.extra.insert(stopwatchKey, steadyNanos());
    co_return RequestStep(std::move(options));
}

QCoro::Task<HttpResponse> BugReportHttpInterceptor::onResponse(HttpResponse response)
{
    // A status code of 0 or below is shown as "?".
    record(response.request, response.statusCode > 0 ? QString::number(response.statusCode) : QStringLiteral("?"));
    co_return response;
}

QCoro::Task<HttpInterceptor::ErrorStep> BugReportHttpInterceptor::onError(HttpError error)
{
    // An error with a real HTTP status records the code; otherwise it records the error's type
    // name.
    const bool answered = error.response() && error.response()->statusCode > 0;
    record(error.request(), answered ? QString::number(error.response()->statusCode) : error.typeName());
    co_return ErrorStep(std::move(error));
}

void BugReportHttpInterceptor::record(const RequestOptions &request, const QString &outcome)
{
    QString timing;
    // A request that never passed through onRequest has no stamp, and its breadcrumb gets no
    // timing.
    if (request.extra.contains(stopwatchKey)) {
        // Integer division truncates: 84,600,000 ns elapsed becomes "84ms".
        const qint64 elapsedMs = (steadyNanos() - request.extra.value(stopwatchKey).toLongLong()) / 1'000'000;
        timing = QStringLiteral(", %1ms").arg(elapsedMs);
    }
    // Only the URI path is recorded, so the query string stays out; Breadcrumb also redacts the
    // message.
    _trail.add(Breadcrumb(QStringLiteral("net"), BreadcrumbKind::network,
                          QString::fromLatin1(request.method) + QLatin1Char(' ') + request.uri().path() +
                              QStringLiteral(" -> ") + outcome + timing));
}

} // namespace kestrova
