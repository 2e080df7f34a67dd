/*
 * Opens addresses through the desktop's default handler and registers that opener as the
 * application's provider.
 */
#include "platform/urls/url_opener.h"

#include <QDesktopServices>

namespace kestrova {

bool SystemUrlOpener::open(const QUrl &address)
{
    return QDesktopServices::openUrl(address);
}

const Provider<UrlOpener> urlOpenerProvider{"urlOpener", [](Container &) { return std::make_unique<SystemUrlOpener>(); }};

} // namespace kestrova
