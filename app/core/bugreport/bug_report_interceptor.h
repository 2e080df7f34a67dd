#pragma once

#include <memory>

namespace kestrova {

class HttpInterceptor;

// The interceptor of installed bug reporting that records a breadcrumb with
// timings for every request of the client it is added to. None until bug
// reporting installs one; the NAS clients add it only when there is one.
std::shared_ptr<HttpInterceptor> installedBugReportInterceptor();

// Installs it (bug reporting at start; tests). An empty pointer uninstalls it.
void installBugReportInterceptor(std::shared_ptr<HttpInterceptor> interceptor);

} // namespace kestrova
