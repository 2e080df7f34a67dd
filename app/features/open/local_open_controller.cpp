/*
 * Loads the sessions of a token's batch from the registry and, when asked once, routes them.
 * Pictures go to the shared viewer scope and to a single image-viewer route. Other kinds are
 * either handed to the launcher or turned into player routes, depending on
 * opensInInstalledAppProvider. Sessions are loaded both when the token changes and when the QML
 * component completes: either may come first, and loading needs both the container and a token.
 */
#include "features/open/local_open_controller.h"

#include "core/router/app_router.h"
#include "core/router/app_routes.h"
#include "features/media/viewer_scope.h"
#include "features/open/local_file_launcher.h"
#include "features/open/local_open_types.h"
#include "features/open/open_kind.h"
#include "platform/qml/qml_container.h"

namespace kestrova {
namespace {

QString playerRouteOf(const FileEntry &entry)
{
    // An entry of kind none gets an empty route; open() never passes one, because loadSessions
    // drops such entries and pictures are routed separately.
    switch (openKindFor(entry)) {
    case OpenKind::video:
        return AppRoutes::mediaVideoPath(entry.id);
    case OpenKind::audio:
        return AppRoutes::mediaAudioPath(entry.id);
    case OpenKind::pdf:
        return AppRoutes::mediaPdfPath(entry.id);
    case OpenKind::image:
        return AppRoutes::mediaViewerPath(entry.id);
    case OpenKind::none:
        break;
    }
    return {};
}

} // namespace

void LocalOpenController::setToken(const QString &token)
{
    if (token == _token)
        return;
    _token = token;
    emit tokenChanged();
    loadSessions();
}

void LocalOpenController::componentComplete()
{
    _container = findContainer(this);
    loadSessions();
}

void LocalOpenController::loadSessions()
{
    // Either may still be missing here, since setToken can run before componentComplete has found
    // the container.
    if (!_container || _token.isEmpty())
        return;
    // Clearing first makes a new token replace the earlier list rather than add to it.
    _sessions.clear();
    for (const LocalOpenSession &session : _container->read(localOpenRegistryProvider).batchOf(_token)) {
        if (openKindFor(session.entry) != OpenKind::none)
            _sessions.append(session);
    }
    emit sessionsChanged();
}

void LocalOpenController::open()
{
    // std::exchange sets the flag and yields the old value, so any second call returns at once; a
    // call with no container or no sessions returns before the flag is touched.
    if (!_container || _sessions.isEmpty() || std::exchange(_opened, true))
        return;
    QList<FileEntry> images;
    QHash<QString, LocalSource> sources;
    QList<LocalOpenSession> others;
    for (const LocalOpenSession &session : std::as_const(_sessions)) {
        sources.insert(session.entry.id, session.source);
        if (openKindFor(session.entry) == OpenKind::image)
            images.append(session.entry);
        else
            others.append(session);
    }
    // The sources of every session, keyed by entry id, are handed over, not only those of
    // pictures; the viewer starts at the first picture.
    _container->read(viewerScopeProvider).set(images, 0, std::nullopt, sources);

    QStringList routes;
    if (!images.isEmpty())
        routes.append(AppRoutes::mediaViewerPath(images.front().id));
    const bool installedApps = _container->read(opensInInstalledAppProvider);
    for (const LocalOpenSession &session : std::as_const(others)) {
        if (installedApps)
            _container->read(localFileLauncherProvider).launch(session);
        else
            routes.append(playerRouteOf(session.entry));
    }

    // The screen gives its place to the viewers, and goes (with this
    // controller) when nothing is left to show here.
    AppRouter &router = _container->read(routerProvider);
    // With nothing routed (for example a single video launched in an installed application) the
    // screen leaves by popping, or goes home when it is the only screen.
    if (routes.isEmpty()) {
        if (router.canPop())
            router.pop();
        else
            router.go(QStringLiteral("/"));
        return;
    }
    // Popping before pushing replaces this screen: two pictures and one audio file on a player
    // build leave the image viewer with the audio player on top of it.
    if (router.canPop())
        router.pop();
    for (const QString &route : std::as_const(routes))
        router.push(route);
}

void LocalOpenController::goHome()
{
    if (_container)
        _container->read(routerProvider).go(QStringLiteral("/"));
}

} // namespace kestrova
