#pragma once

#include <QString>

namespace kestrova {

// The only kinds of local file this program hands to an installed application:
// documents and media, never programs or scripts. The last piece of the path
// must hold no control, invisible or direction character and no colon, and end
// (trailing dots and spaces aside) in an extension of the launchable list.
bool isLaunchableFileName(const QString &path);

// Whether a URL must not be launched. Only web URLs with a host and file URLs
// that name a launchable file (without host, query or fragment) pass; text
// that is no URL and every other scheme are blocked.
bool isLaunchBlocked(const QString &url);

} // namespace kestrova
