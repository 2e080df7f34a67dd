#pragma once

#include <QString>

namespace kestrova {

// The only kinds of local file this program hands to an installed application:
// documents and media, never programs or scripts. The last piece of the path
// must hold no control, invisible or direction character and no colon, and end
// (trailing dots and spaces aside) in an extension of the launchable list.
bool isLaunchableFileName(const QString &path);

// Whether a URL must not be launched: a file URL that names no launchable file,
// or one with a host, query or fragment. Web URLs and text that is no URL are
// not blocked here.
bool isLaunchBlocked(const QString &url);

} // namespace kestrova
