/*
 * Builds shadow lists by theme brightness. Each shadow has a zero horizontal offset, a vertical
 * offset and a blur, and spread keeps its default of 0. Raised and overlay stack two layers, a
 * wide soft one before a tight one, while hero, floating, direct, relay and offline ignore the
 * theme.
 */
#include "core/theme/app_shadows.h"

#include "core/theme/color_lerp.h"

namespace kestrova {
namespace {

BoxShadowSpec shadow(QColor color, double y, double blur)
{
    // The x offset is always 0; only the downward offset varies.
    return BoxShadowSpec{color, QPointF(0, y), blur};
}

QColor black(float alpha)
{
    QColor c(Qt::black);
    // setAlphaF takes 0 to 1; black(0.35f) gives black at 35 percent opacity.
    c.setAlphaF(alpha);
    return c;
}

} // namespace

ShadowList AppShadows::smOf(const AppTheme &theme)
{
    return {shadow(theme.isDark() ? argb(0x59000000) : argb(0x0F13212F), 1, 2)};
}

ShadowList AppShadows::cardOf(const AppTheme &theme)
{
    return {shadow(theme.isDark() ? argb(0x59000000) : argb(0x1413212F), 4, 14)};
}

// The same tinted shadow in light and dark themes.
ShadowList AppShadows::heroOf(const AppTheme &)
{
    return {shadow(argb(0x402563EB), 14, 28)};
}

ShadowList AppShadows::raisedOf(const AppTheme &theme)
{
    // Dark themes use the same offsets and blurs as light ones, only with stronger alphas.
    if (theme.isDark())
        return {shadow(black(0.35f), 1, 8), shadow(black(0.2f), 1, 2)};
    return {shadow(black(0.06f), 1, 8), shadow(black(0.04f), 1, 2)};
}

ShadowList AppShadows::overlayOf(const AppTheme &theme)
{
    if (theme.isDark())
        return {shadow(black(0.55f), 8, 24), shadow(black(0.35f), 2, 6)};
    return {shadow(black(0.12f), 8, 24), shadow(black(0.08f), 2, 6)};
}

ShadowList AppShadows::floatingOf(const AppTheme &)
{
    return {shadow(argb(0x592563EB), 8, 18)};
}

ShadowList AppShadows::toggleOf(const AppTheme &theme)
{
    return {shadow(theme.isDark() ? argb(0x59000000) : argb(0x2E0B3D91), 3, 10)};
}

// Direct, relay and offline share offset 14 and blur 28 and differ only in colour.
ShadowList AppShadows::directOf(const AppTheme &)
{
    return {shadow(argb(0x400F766E), 14, 28)};
}

ShadowList AppShadows::relayOf(const AppTheme &)
{
    return {shadow(argb(0x40B45309), 14, 28)};
}

ShadowList AppShadows::offlineOf(const AppTheme &)
{
    return {shadow(argb(0x40DC2626), 14, 28)};
}

} // namespace kestrova
