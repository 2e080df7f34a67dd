#include "core/theme/color_scheme.h"

#include "core/theme/color_lerp.h"

#include <array>

namespace kestrova {
namespace {

constexpr std::array<ColorScheme::Role, 24> roleTable{{
    {"primary", &ColorScheme::primary},
    {"onPrimary", &ColorScheme::onPrimary},
    {"primaryContainer", &ColorScheme::primaryContainer},
    {"onPrimaryContainer", &ColorScheme::onPrimaryContainer},
    {"secondary", &ColorScheme::secondary},
    {"onSecondary", &ColorScheme::onSecondary},
    {"secondaryContainer", &ColorScheme::secondaryContainer},
    {"onSecondaryContainer", &ColorScheme::onSecondaryContainer},
    {"tertiary", &ColorScheme::tertiary},
    {"onTertiary", &ColorScheme::onTertiary},
    {"error", &ColorScheme::error},
    {"onError", &ColorScheme::onError},
    {"errorContainer", &ColorScheme::errorContainer},
    {"onErrorContainer", &ColorScheme::onErrorContainer},
    {"surface", &ColorScheme::surface},
    {"onSurface", &ColorScheme::onSurface},
    {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
    {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest},
    {"onSurfaceVariant", &ColorScheme::onSurfaceVariant},
    {"outline", &ColorScheme::outline},
    {"outlineVariant", &ColorScheme::outlineVariant},
    {"inverseSurface", &ColorScheme::inverseSurface},
    {"onInverseSurface", &ColorScheme::onInverseSurface},
    {"inversePrimary", &ColorScheme::inversePrimary},
}};

ColorScheme makeLight()
{
    ColorScheme s;
    s.brightness = Brightness::light;
    s.primary = argb(0xFF0B7FC0);
    s.onPrimary = argb(0xFFFFFFFF);
    s.primaryContainer = argb(0xFFE2F2FB);
    s.onPrimaryContainer = argb(0xFF075A8A);
    s.secondary = argb(0xFF0F8F84);
    s.onSecondary = argb(0xFFFFFFFF);
    s.secondaryContainer = argb(0xFFDCF3EF);
    s.onSecondaryContainer = argb(0xFF0B6A62);
    s.tertiary = argb(0xFF075A8A);
    s.onTertiary = argb(0xFFFFFFFF);
    s.error = argb(0xFFC0362C);
    s.onError = argb(0xFFFFFFFF);
    s.errorContainer = argb(0xFFFCE6E4);
    s.onErrorContainer = argb(0xFFC0362C);
    s.surface = argb(0xFFFFFFFF);
    s.onSurface = argb(0xFF13212F);
    s.surfaceContainerHigh = argb(0xFFF5F8FB);
    s.surfaceContainerHighest = argb(0xFFF0F4F8);
    s.onSurfaceVariant = argb(0xFF51606F);
    s.outline = argb(0xFFC5D0DC);
    s.outlineVariant = argb(0xFFDDE4EC);
    s.inverseSurface = argb(0xFF13212F);
    s.onInverseSurface = argb(0xFFFFFFFF);
    s.inversePrimary = argb(0xFF48B3EC);
    return s;
}

ColorScheme makeDark()
{
    ColorScheme s;
    s.brightness = Brightness::dark;
    s.primary = argb(0xFF48B3EC);
    s.onPrimary = argb(0xFF04202F);
    s.primaryContainer = argb(0xFF0F2C3E);
    s.onPrimaryContainer = argb(0xFF93D4F6);
    s.secondary = argb(0xFF3CCBB9);
    s.onSecondary = argb(0xFF04202F);
    s.secondaryContainer = argb(0xFF0D302C);
    s.onSecondaryContainer = argb(0xFF86E3D6);
    s.tertiary = argb(0xFF93D4F6);
    s.onTertiary = argb(0xFF04202F);
    s.error = argb(0xFFF3837A);
    s.onError = argb(0xFF04202F);
    s.errorContainer = argb(0xFF3A1714);
    s.onErrorContainer = argb(0xFFF3837A);
    s.surface = argb(0xFF111B25);
    s.onSurface = argb(0xFFE6EEF6);
    s.surfaceContainerHigh = argb(0xFF0B121A);
    s.surfaceContainerHighest = argb(0xFF0E1720);
    s.onSurfaceVariant = argb(0xFF9FB0C1);
    s.outline = argb(0xFF2E4156);
    s.outlineVariant = argb(0xFF213041);
    s.inverseSurface = argb(0xFFE6EEF6);
    s.onInverseSurface = argb(0xFF111B25);
    s.inversePrimary = argb(0xFF075A8A);
    return s;
}

} // namespace

const ColorScheme &ColorScheme::light()
{
    static const ColorScheme scheme = makeLight();
    return scheme;
}

const ColorScheme &ColorScheme::dark()
{
    static const ColorScheme scheme = makeDark();
    return scheme;
}

ColorScheme ColorScheme::lerp(const ColorScheme &a, const ColorScheme &b, double t)
{
    ColorScheme result = t < 0.5 ? a : b;
    for (const Role &role : roleTable)
        result.*role.member = lerpColor(a.*role.member, b.*role.member, t);
    if (a.scrim || b.scrim)
        result.scrim = lerpColor(a.scrimOrBlack(), b.scrimOrBlack(), t);
    return result;
}

std::span<const ColorScheme::Role> ColorScheme::roles()
{
    return roleTable;
}

} // namespace kestrova
