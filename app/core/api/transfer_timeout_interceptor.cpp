/*
 * Copies the connect time-out that TransferPolicy::options stored as an extra value into the
 * request's own connect time-out; requests without that value pass unchanged.
 */
#include "core/api/transfer_timeout_interceptor.h"

namespace kestrova {

QCoro::Task<HttpInterceptor::RequestStep> TransferTimeoutInterceptor::onRequest(RequestOptions options)
{
    if (const auto connect = options.extraDuration(requestextra::connectTimeout))
        options.connectTimeout = *connect;
    co_return options;
}

} // namespace kestrova
