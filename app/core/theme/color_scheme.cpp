/*
 * Defines the light and dark colour schemes from tables of ARGB values and blends two schemes. A
 * table of 24 name and pointer-to-member pairs fixes the role order. make() fills roles by index
 * in that order, and lerp() and roles() walk the same table. The value arrays, the table and the
 * ColorScheme fields must therefore stay in step.
 */
#include "core/theme/color_scheme.h"

#include "core/theme/color_lerp.h"

#include <array>

namespace kestrova {
namespace {

// A role's position here is the index of its value in the arrays given to make(). Reordering
// entries moves every colour to a different role.
constexpr std::array<ColorScheme::Role, 24> colorRoles{{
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

// Values in role order.
ColorScheme make(Brightness brightness, const std::array<unsigned int, 24> &values)
{
    // make() never sets scrim, so both schemes leave it empty and scrimOrBlack() gives black.
    ColorScheme scheme;
    scheme.brightness = brightness;
    // Both arrays hold 24 entries, so index i is valid in each.
    for (std::size_t i = 0; i < colorRoles.size(); ++i)
        scheme.*colorRoles[i].member = argb(values[i]);
    return scheme;
}

} // namespace

const ColorScheme &ColorScheme::light()
{
    // Built once, on the first call. The values are in colorRoles order, from primary to
    // inversePrimary.
    static const ColorScheme scheme =
        make(Brightness::light, {0xFF0B7FC0, 0xFFFFFFFF, 0xFFE2F2FB, 0xFF075A8A, 0xFF0F8F84, 0xFFFFFFFF,
                                 0xFFDCF3EF, 0xFF0B6A62, 0xFF075A8A, 0xFFFFFFFF, 0xFFC0362C, 0xFFFFFFFF,
                                 0xFFFCE6E4, 0xFFC0362C, 0xFFFFFFFF, 0xFF13212F, 0xFFF5F8FB, 0xFFF0F4F8,
                                 0xFF51606F, 0xFFC5D0DC, 0xFFDDE4EC, 0xFF13212F, 0xFFFFFFFF, 0xFF48B3EC});
    return scheme;
}

const ColorScheme &ColorScheme::dark()
{
    static const ColorScheme scheme =
        make(Brightness::dark, {0xFF48B3EC, 0xFF04202F, 0xFF0F2C3E, 0xFF93D4F6, 0xFF3CCBB9, 0xFF04202F,
                                0xFF0D302C, 0xFF86E3D6, 0xFF93D4F6, 0xFF04202F, 0xFFF3837A, 0xFF04202F,
                                0xFF3A1714, 0xFFF3837A, 0xFF111B25, 0xFFE6EEF6, 0xFF0B121A, 0xFF0E1720,
                                0xFF9FB0C1, 0xFF2E4156, 0xFF213041, 0xFFE6EEF6, 0xFF111B25, 0xFF075A8A});
    return scheme;
}

ColorScheme ColorScheme::lerp(const ColorScheme &a, const ColorScheme &b, double t)
{
    // The wholesale copy makes brightness, and any field outside the table, switch at t = 0.5; at
    // t = 0.5 it is b's. Every table role is then overwritten with a blended value.
    ColorScheme result = t < 0.5 ? a : b;
    for (const Role &role : colorRoles)
        result.*role.member = lerpColor(a.*role.member, b.*role.member, t);
    // Scrim is blended only when a side sets it, with a missing side counting as black. When
    // neither side sets it, the copied result keeps it empty.
    if (a.scrim || b.scrim)
        result.scrim = lerpColor(a.scrimOrBlack(), b.scrimOrBlack(), t);
    return result;
}

std::span<const ColorScheme::Role> ColorScheme::roles()
{
    return colorRoles;
}

} // namespace kestrova
