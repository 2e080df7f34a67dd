/*
 * Owns the HTTP client of the active NAS and replaces it when the route's address moves. The
 * address is the route's active URL, or the local NAS address while that is empty. Both route
 * signals and every client() call compare that address with the current client's base. On a
 * difference they build a fresh client and emit clientChanged. Each build adds the guard,
 * authentication, observer and bug-report interceptors after the time-out one from ApiTimeouts.
 */
#include "core/api/active_nas_dio.h"

#include "core/api/active_nas_token_store.h"
#include "core/api/active_route.h"
#include "core/api/api_timeouts.h"
#include "core/api/auth_interceptor.h"
#include "core/api/nas_answer_observer.h"
#include "core/api/nas_dio.h"
#include "core/api/offline_guard_interceptor.h"
#include "core/api/sign_out_action.h"

namespace kestrova {

const Provider<ActiveNasDio> dioProvider{"dio", [](Container &c) { return std::make_unique<ActiveNasDio>(c); }};

ActiveNasDio::ActiveNasDio(Container &container) : _container(container), _route(container.read(activeRouteProvider))
{
    _client = build(baseUrl());
    connect(&_route, &ActiveRoute::stateChanged, this, &ActiveNasDio::rebuildIfMoved);
    connect(&_route, &ActiveRoute::localNasBaseUrlChanged, this, &ActiveNasDio::rebuildIfMoved);
}

const std::shared_ptr<HttpClient> &ActiveNasDio::client()
{
    rebuildIfMoved();
    return _client;
}

QString ActiveNasDio::baseUrl() const
{
    const QString active = _route.activeUrl();
    return active.isEmpty() ? _route.localNasBaseUrl() : active;
}

void ActiveNasDio::rebuildIfMoved()
{
    const QString next = baseUrl();
    // Unchanged address: repeated signals or client() calls keep the same client and emit nothing.
    if (next == _client->options().baseUrl)
        return;
    _client = build(next);
    emit clientChanged();
}

std::shared_ptr<HttpClient> ActiveNasDio::build(const QString &baseUrl)
{
    auto client = ApiTimeouts::nasDio(_container.read(clockProvider), baseUrl);
    // Offline only when a NAS is chosen but no route reaches it; before that
    // (discovery, setup) requests go to the local NAS address.
    QPointer<ActiveRoute> route(&_route);
    // The guard holds a QPointer, so once the route is destroyed it reads false instead of
    // touching freed memory.
    client->interceptors().push_back(std::make_shared<OfflineGuardInterceptor>(
        [route] { return route && route->activeUrl().isEmpty() && route->hasActiveProfile(); }));
    SignOutAction &signOut = _container.read(signOutActionProvider);
    client->interceptors().push_back(
        std::make_shared<AuthInterceptor>(client, _container.read(tokenStoreProvider), [&signOut] { signOut(); }));
    client->interceptors().push_back(std::make_shared<NasAnswerObserver>(&_route));
    addBugReportInterceptor(*client);
    return client;
}

} // namespace kestrova
