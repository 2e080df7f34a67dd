#pragma once

#include <QUrl>

namespace kestrova {

// The developer screens; no menu leads to them.
inline constexpr const char *themeGalleryRoute = "/dev/theme-gallery";

// The QML of a developer route, or an empty URL for any other path.
QUrl devRouteScreen(const QString &path);

} // namespace kestrova
