/*
 * Picks the canvas, sidebar and brand panel backgrounds by theme brightness. Each is a flat
 * gradient whose two ends hold the same colour.
 */
#include "core/theme/app_gradients.h"

#include "core/theme/color_lerp.h"

namespace kestrova {

AppGradient AppGradients::canvasOf(const AppTheme &theme)
{
    return _flat(theme.isDark() ? argb(0xFF0B121A) : argb(0xFFF5F8FB));
}

AppGradient AppGradients::sidebarOf(const AppTheme &theme)
{
    return _flat(theme.isDark() ? argb(0xFF111B25) : argb(0xFFFFFFFF));
}

AppGradient AppGradients::brandPanelOf(const AppTheme &theme)
{
    return _flat(theme.isDark() ? argb(0xFF0F2C3E) : argb(0xFFE2F2FB));
}

} // namespace kestrova
