/*
 * Derives brightness-dependent colours from the given theme on every call; nothing is cached.
 */
#include "core/theme/app_colors.h"

#include "core/theme/color_lerp.h"

namespace kestrova {

QColor AppColors::hoverOf(const AppTheme &theme)
{
    return theme.colors.primaryContainer;
}

QColor AppColors::hoverScrimOf(const AppTheme &theme)
{
    QColor scrim = theme.colors.scrimOrBlack();
    // 0.45 alpha over the scheme's scrim, or black when it has none.
    scrim.setAlphaF(0.45f);
    return scrim;
}

QColor AppColors::skeletonHighlightOf(const AppTheme &theme)
{
    // Dark themes use a translucent white; light themes the opaque surface colour.
    return _dark(theme) ? argb(0x47FFFFFF) : theme.colors.surface;
}

QColor AppColors::trackWellOf(const AppTheme &theme)
{
    // Same choice pattern: translucent white in dark themes, the highest surface container in
    // light ones.
    return _dark(theme) ? argb(0x24FFFFFF) : theme.colors.surfaceContainerHighest;
}

} // namespace kestrova
