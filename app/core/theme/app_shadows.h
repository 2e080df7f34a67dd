#pragma once

#include "core/theme/app_theme.h"

#include <QColor>
#include <QList>
#include <QPointF>

namespace kestrova {

// One box shadow: colour, offset and blur radius in logical pixels (spread is
// always 0 in this design).
struct BoxShadowSpec {
    QColor color;
    QPointF offset;
    double blur = 0;
    double spread = 0;

    bool operator==(const BoxShadowSpec &) const = default;
};

using ShadowList = QList<BoxShadowSpec>;

struct AppShadows {
    static ShadowList smOf(const AppTheme &theme);
    static ShadowList cardOf(const AppTheme &theme);
    static ShadowList heroOf(const AppTheme &theme);
    static ShadowList raisedOf(const AppTheme &theme);
    static ShadowList overlayOf(const AppTheme &theme);
    static ShadowList floatingOf(const AppTheme &theme);
    static ShadowList toggleOf(const AppTheme &theme);
    static ShadowList directOf(const AppTheme &theme);
    static ShadowList relayOf(const AppTheme &theme);
    static ShadowList offlineOf(const AppTheme &theme);
};

} // namespace kestrova
