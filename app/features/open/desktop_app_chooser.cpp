/*
 * Wraps DesktopOpen so that only MIME types in desktopOpenableMimes ever reach the plug-in, both
 * when listing applications and when launching one.
 */
#include "features/open/desktop_app_chooser.h"

#include "features/open/desktop_mime.h"
#include "features/open/desktop_open.h"
#include "features/open/launch_guard.h"

namespace kestrova {

QCoro::Task<QList<DesktopApp>> DesktopAppChooser::list(QString mime, bool link) const
{
    // An unsupported type gives an empty list without asking the plug-in.
    if (!desktopOpenableMimes().contains(mime))
        co_return {};
    auto listing = _desktopOpen.listApps(mime, link);
    QList<DesktopApp> apps = co_await std::move(listing);
    if (link)
        apps.removeIf([](const DesktopApp &app) { return webLinkRefusingApps().contains(app.id); });
    co_return apps;
}

QCoro::Task<bool> DesktopAppChooser::open(DesktopApp app, QString url, QString mime) const
{
    // Returns false without launching when the type is unsupported or isLaunchBlocked rejects the
    // URL.
    if (!desktopOpenableMimes().contains(mime) || isLaunchBlocked(url))
        co_return false;
    auto opening = _desktopOpen.openWith(app.id, mime, url);
    co_return co_await std::move(opening);
}

const Provider<DesktopAppChooser> desktopAppChooserProvider{
    "desktopAppChooser", [](Container &c) { return std::make_unique<DesktopAppChooser>(c.read(desktopOpenProvider)); }};

} // namespace kestrova
