/*
 * Holds the single process-wide bug report interceptor in a function-local static;
 * installBugReportInterceptor sets it and installedBugReportInterceptor returns a shared copy.
 */
#include "core/bugreport/bug_report_interceptor.h"

#include "core/http/http_interceptor.h"

namespace kestrova {
namespace {

std::shared_ptr<HttpInterceptor> &installed()
{
    static std::shared_ptr<HttpInterceptor> interceptor;
    return interceptor;
}

} // namespace

std::shared_ptr<HttpInterceptor> installedBugReportInterceptor()
{
    return installed();
}

void installBugReportInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    // After an empty pointer is installed, installedBugReportInterceptor returns an empty pointer.
    installed() = std::move(interceptor);
}

} // namespace kestrova
