/*
 * Reports the final address of each 2xx answer to the active route and passes every response on
 * unchanged.
 */
#include "core/api/nas_answer_observer.h"

#include "core/api/active_route.h"

namespace kestrova {

NasAnswerObserver::NasAnswerObserver(ActiveRoute *route) : _route(route) {}

QCoro::Task<HttpResponse> NasAnswerObserver::onResponse(HttpResponse response)
{
    // The guarded pointer is null once the route is destroyed.
    if (_route && response.statusCode >= 200 && response.statusCode <= 299)
        _route->nasAnswered(response.realUri);
    co_return response;
}

} // namespace kestrova
