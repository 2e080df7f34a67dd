/*
 * Hands a local file to the desktop's default application, passing only file URLs the launch guard
 * allows. It shows a notice through IncomingNotices when no application took the file. launch runs
 * open detached on this object.
 */
#include "features/open/local_file_launcher.h"

#include "features/open/desktop_open.h"
#include "features/open/incoming_notice.h"
#include "features/open/launch_guard.h"
#include "platform/async/detach.h"

#include <QPointer>
#include <QUrl>

namespace kestrova {

LocalFileLauncher::LocalFileLauncher(DesktopOpen &desktopOpen, IncomingNotices &notices)
    : _desktopOpen(desktopOpen), _notices(notices)
{
}

QCoro::Task<bool> LocalFileLauncher::open(LocalOpenSession session)
{
    QPointer self(this);
    // A source without a path gives an empty URL, which skips the desktop call and goes straight
    // to the notice.
    const QString url = session.source.path ? QUrl::fromLocalFile(*session.source.path).toString() : QString();
    bool opened = false;
    if (!url.isEmpty() && !isLaunchBlocked(url)) {
        auto opening = _desktopOpen.openWithDefault(session.entry.mimeType, url);
        opened = co_await std::move(opening);
    }
    // self is checked because the launcher may be destroyed during the await.
    if (!opened && self)
        _notices.show({QStringLiteral("Could not open ") + session.entry.name,
                       QStringLiteral("No app on this computer opened this file.")});
    co_return opened;
}

void LocalFileLauncher::launch(LocalOpenSession session)
{
    detach(open(std::move(session)), this, QStringLiteral("incoming"));
}

const Provider<LocalFileLauncher> localFileLauncherProvider{"localFileLauncher", [](Container &c) {
    return std::make_unique<LocalFileLauncher>(c.read(desktopOpenProvider), c.read(incomingNoticesProvider));
}};

} // namespace kestrova
