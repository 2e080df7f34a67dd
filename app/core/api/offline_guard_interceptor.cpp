/*
 * Blocks requests while the route is offline by throwing a connection error before anything is
 * sent.
 */
#include "core/api/offline_guard_interceptor.h"

namespace kestrova {
namespace {

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) { return url.scheme() == QLatin1String("https") ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

} // namespace

OfflineGuardInterceptor::OfflineGuardInterceptor(std::function<bool()> isOffline) : _isOffline(std::move(isOffline)) {}

QCoro::Task<HttpInterceptor::RequestStep> OfflineGuardInterceptor::onRequest(RequestOptions options)
{
    const bool publicElsewhere =
        options.extraFlag(requestextra::noAuth) && !sameOrigin(options.uri(), QUrl(options.baseUrl));
    // The offline state is asked on every request, never cached.
    if (_isOffline() && !publicElsewhere)
        throw HttpError(HttpErrorType::connectionError, options, offlineMessage);
    co_return options;
}

} // namespace kestrova
