#pragma once

#include "core/http/http_interceptor.h"

namespace kestrova {

// Applies a request's "ks.connectTimeout" extra value as its connect time-out.
class TransferTimeoutInterceptor final : public HttpInterceptor {
public:
    QCoro::Task<RequestStep> onRequest(RequestOptions options) override;
};

} // namespace kestrova
