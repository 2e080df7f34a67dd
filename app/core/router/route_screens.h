#pragma once

#include "platform/state/provider.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace kestrova {

// The QML of a screen by the name the route table gives it; the features
// provide it. "RouteErrorScreen" is the page of a location that cannot be shown.
using RouteScreens = std::function<QUrl(const QString &screen)>;
inline constexpr const char *routeErrorScreen = "RouteErrorScreen";

extern const Provider<RouteScreens> routeScreensProvider;

} // namespace kestrova
