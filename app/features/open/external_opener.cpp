/*
 * Answers the opener's three questions through the desktop-open plug-in, and says no at once for
 * any MIME type outside the set the desktop may hand over. open also refuses any URL the launch
 * guard blocks. Each plug-in call is held in a named task and then moved into co_await.
 */
#include "features/open/external_opener.h"

#include "features/open/desktop_mime.h"
#include "features/open/desktop_open.h"
#include "features/open/launch_guard.h"

namespace kestrova {

QCoro::Task<bool> DesktopDefaultAppOpener::canResolve(QString mime)
{
    if (!desktopOpenableMimes().contains(mime))
        co_return false;
    auto asking = _desktopOpen.defaultApp(mime);
    const std::optional<QString> app = co_await std::move(asking);
    co_return app.has_value();
}

QCoro::Task<bool> DesktopDefaultAppOpener::open(QString url, QString mime)
{
    if (!desktopOpenableMimes().contains(mime) || isLaunchBlocked(url))
        co_return false;
    auto opening = _desktopOpen.openWithDefault(mime, url);
    co_return co_await std::move(opening);
}

QCoro::Task<bool> DesktopDefaultAppOpener::ignoresWebLinks(QString mime)
{
    if (!desktopOpenableMimes().contains(mime))
        co_return false;
    // A refusal reported by the plug-in settles it. Otherwise the default application's id is
    // looked up in the list of apps that refuse web links, and a missing id gives false.
    auto refusing = _desktopOpen.defaultAppRefusesWebLinks(mime);
    if (co_await std::move(refusing))
        co_return true;
    auto naming = _desktopOpen.defaultAppId(mime);
    const std::optional<QString> appId = co_await std::move(naming);
    co_return appId && webLinkRefusingApps().contains(*appId);
}

const Provider<ExternalOpener> externalOpenerProvider{"externalOpener", [](Container &c) -> std::unique_ptr<ExternalOpener> {
    return std::make_unique<DesktopDefaultAppOpener>(c.read(desktopOpenProvider));
}};

} // namespace kestrova
