#pragma once

#include "core/theme/app_text_style.h"

#include <span>

namespace kestrova {

// The theme's text roles. Twelve are set in "Lato"; displayLarge, displayMedium
// and headlineLarge keep the platform's defaults.
struct AppTextTheme {
    AppTextStyle displayLarge;
    AppTextStyle displayMedium;
    AppTextStyle displaySmall;
    AppTextStyle headlineLarge;
    AppTextStyle headlineMedium;
    AppTextStyle headlineSmall;
    AppTextStyle titleLarge;
    AppTextStyle titleMedium;
    AppTextStyle titleSmall;
    AppTextStyle bodyLarge;
    AppTextStyle bodyMedium;
    AppTextStyle bodySmall;
    AppTextStyle labelLarge;
    AppTextStyle labelMedium;
    AppTextStyle labelSmall;

    static const AppTextTheme &standard();
    static AppTextTheme lerp(const AppTextTheme &a, const AppTextTheme &b, double t);

    struct Role {
        const char *name;
        AppTextStyle AppTextTheme::*member;
    };
    static std::span<const Role> roles();
};

inline constexpr const char *appFontFamily = "Lato";

} // namespace kestrova
