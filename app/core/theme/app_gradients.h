#pragma once

#include "core/theme/app_theme.h"

#include <QColor>

namespace kestrova {

// A vertical linear gradient from top centre to bottom centre.
struct AppGradient {
    QColor top;
    QColor bottom;

    bool operator==(const AppGradient &) const = default;
};

struct AppGradients {
    static AppGradient canvasOf(const AppTheme &theme);
    static AppGradient sidebarOf(const AppTheme &theme);
    static AppGradient brandPanelOf(const AppTheme &theme);
    // Both ends the same colour: paints a flat colour.
    static AppGradient _flat(QColor color) { return AppGradient{color, color}; }
};

} // namespace kestrova
