/*
 * Builds the standard text theme once and blends whole text themes role by role. A fixed table
 * pairs each role's name with a pointer to its member, and both lerp() and roles() walk that
 * table. A field added to AppTextTheme but left out of the table is therefore neither blended nor
 * listed.
 */
#include "core/theme/app_text_theme.h"

#include <array>

namespace kestrova {
namespace {

using T = AppTextTheme;

// Keep the array's size equal to the number of entries, so that no Role is left with a null name
// and member.
constexpr std::array<T::Role, 15> textStyleRoles{{
    {"displayLarge", &T::displayLarge},
    {"displayMedium", &T::displayMedium},
    {"displaySmall", &T::displaySmall},
    {"headlineLarge", &T::headlineLarge},
    {"headlineMedium", &T::headlineMedium},
    {"headlineSmall", &T::headlineSmall},
    {"titleLarge", &T::titleLarge},
    {"titleMedium", &T::titleMedium},
    {"titleSmall", &T::titleSmall},
    {"bodyLarge", &T::bodyLarge},
    {"bodyMedium", &T::bodyMedium},
    {"bodySmall", &T::bodySmall},
    {"labelLarge", &T::labelLarge},
    {"labelMedium", &T::labelMedium},
    {"labelSmall", &T::labelSmall},
}};

// Uses the appFontFamily family; tabular figures stay off and no colour is set.
AppTextStyle lato(double size, int weight, double height, double letterSpacing = 0)
{
    return AppTextStyle{QString::fromLatin1(appFontFamily), size, weight, height, letterSpacing};
}

// The platform's own display roles (third-generation Material sizes).
AppTextStyle platform(double size, double height, double letterSpacing)
{
    // The empty family makes font() fall back to QGuiApplication::font(), and the weight is fixed
    // at 400.
    return AppTextStyle{QString(), size, 400, height, letterSpacing};
}

T make()
{
    T t;
    // Height is a ratio of the size: 57 px at 64/57 gives a line box of 64 px.
    t.displayLarge = platform(57, 64.0 / 57.0, -0.25);
    t.displayMedium = platform(45, 52.0 / 45.0, 0);
    t.headlineLarge = platform(32, 40.0 / 32.0, 0);
    t.displaySmall = lato(30, 900, 1.15, -0.3);
    t.headlineMedium = lato(24, 900, 1.2, -0.3);
    t.headlineSmall = lato(24, 900, 1.25, -0.3);
    t.titleLarge = lato(20, 900, 1.3, -0.3);
    t.titleMedium = lato(16, 700, 1.4);
    t.titleSmall = lato(14, 700, 1.4);
    t.bodyLarge = lato(14, 400, 1.5);
    t.bodyMedium = lato(13, 400, 1.5);
    t.bodySmall = lato(12, 400, 1.45);
    t.labelLarge = lato(13, 700, 1.2);
    t.labelMedium = lato(12, 700, 1.2);
    t.labelSmall = lato(11, 700, 1.2);
    return t;
}

} // namespace

const AppTextTheme &AppTextTheme::standard()
{
    // A function-local static is built on the first call and kept for the program's life.
    static const T theme = make();
    return theme;
}

// Each role in the table overwrites the default result. For example, t = 0.25 between sizes 14 and
// 16 gives 14.5.
AppTextTheme AppTextTheme::lerp(const AppTextTheme &a, const AppTextTheme &b, double t)
{
    AppTextTheme result;
    for (const Role &role : textStyleRoles)
        result.*role.member = lerpTextStyle(a.*role.member, b.*role.member, t);
    return result;
}

std::span<const AppTextTheme::Role> AppTextTheme::roles()
{
    return textStyleRoles;
}

} // namespace kestrova
