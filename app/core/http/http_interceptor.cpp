/*
 * The default hooks pass every request, response and error on unchanged, so a subclass overrides
 * only those it needs.
 */
#include "core/http/http_interceptor.h"

namespace kestrova {

QCoro::Task<HttpInterceptor::RequestStep> HttpInterceptor::onRequest(RequestOptions options)
{
    co_return options;
}

QCoro::Task<HttpResponse> HttpInterceptor::onResponse(HttpResponse response)
{
    co_return response;
}

QCoro::Task<HttpInterceptor::ErrorStep> HttpInterceptor::onError(HttpError error)
{
    co_return error;
}

} // namespace kestrova
