#pragma once

#include "core/http/http_interceptor.h"

#include <QPointer>

namespace kestrova {

class ActiveRoute;

// Tells the connection manager about every successful answer (200 to 299)
// with its final address, so a route that answers counts as alive.
class NasAnswerObserver final : public HttpInterceptor {
public:
    explicit NasAnswerObserver(ActiveRoute *route);

    QCoro::Task<HttpResponse> onResponse(HttpResponse response) override;

private:
    QPointer<ActiveRoute> _route;
};

} // namespace kestrova
