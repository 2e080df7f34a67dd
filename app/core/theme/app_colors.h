#pragma once

#include "core/theme/app_theme.h"

namespace kestrova {

// Brightness-dependent colours, read from the current theme each time.
struct AppColors {
    static bool _dark(const AppTheme &theme) { return theme.isDark(); }
    // Hover fill of tappable cards, tiles and rows.
    static QColor hoverOf(const AppTheme &theme);
    // Hover veil over media and collection tiles.
    static QColor hoverScrimOf(const AppTheme &theme);
    // Moving highlight of loading skeletons.
    static QColor skeletonHighlightOf(const AppTheme &theme);
    // Empty track of progress bars, usage rings and skeleton bars.
    static QColor trackWellOf(const AppTheme &theme);
};

} // namespace kestrova
