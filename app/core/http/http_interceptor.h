#pragma once

#include "core/http/http_error.h"
#include "core/http/http_response.h"
#include "core/http/request_options.h"

#include <QCoroTask>

#include <variant>

namespace kestrova {

// One link of an HttpClient's interceptor chain. Requests pass the
// interceptors in order, then responses or failures pass them in the same
// order. Each hook may change what it passes on, answer the call itself, or
// throw an HttpError to reject it (a rejection skips the remaining hooks).
class HttpInterceptor {
public:
    using RequestStep = std::variant<RequestOptions, HttpResponse>; // pass on, or answer
    using ErrorStep = std::variant<HttpError, HttpResponse>;        // pass on, or resolve

    virtual ~HttpInterceptor() = default;

    virtual QCoro::Task<RequestStep> onRequest(RequestOptions options);
    virtual QCoro::Task<HttpResponse> onResponse(HttpResponse response);
    virtual QCoro::Task<ErrorStep> onError(HttpError error);
};

} // namespace kestrova
