/*
 * Recognises a local screen from the router's location, and uses that to pop local screens off the
 * top or to rerun the router's redirects once the user has left the last one.
 */
#include "features/open/local_screens.h"

#include "core/router/app_router.h"

#include <QPointer>
#include <QTimer>

namespace kestrova {

bool isLocalScreen(const AppRouter &router)
{
    const QString location = router.location();
    // Matches both the local-open route prefix and any path that carries a "local:" entry id.
    return location.startsWith(QLatin1String("/open/local/")) || location.contains(QLatin1String("/local:"));
}

void closeLocalScreens(AppRouter &router)
{
    while (router.canPop() && isLocalScreen(router))
        router.pop();
}

LocalScreenRefresher::LocalScreenRefresher(AppRouter &router, std::function<bool()> alive)
    : _router(router), _alive(std::move(alive)), _wasLocal(isLocalScreen(router))
{
    connect(&router, &AppRouter::locationChanged, this, &LocalScreenRefresher::onLocationChanged);
}

void LocalScreenRefresher::onLocationChanged()
{
    const bool local = isLocalScreen(_router);
    // Only a move from local to non-local passes; exchange stores the new state and yields the old
    // one.
    if (!std::exchange(_wasLocal, local) || local)
        return;
    // After the navigation that left the screen has settled.
    QTimer::singleShot(0, this, [this] {
        if (_alive() && !isLocalScreen(_router))
            _router.refresh();
    });
}

} // namespace kestrova
