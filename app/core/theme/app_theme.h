#pragma once

#include "core/theme/app_chart_colors.h"
#include "core/theme/app_text_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/status_colors.h"

#include <QColor>

#include <optional>

namespace kestrova {

// One complete theme: colour scheme, text roles, canvas colour and the two
// theme extensions (status colours, then chart colours).
struct AppTheme {
    ColorScheme colors;
    AppTextTheme text;
    QColor canvas;
    std::optional<StatusColors> status;
    std::optional<AppChartColors> charts;

    // The text of every button: labelLarge at 14 px, weight 700.
    AppTextStyle buttonText() const { return text.labelLarge.withSize(14).withWeight(700); }
    bool isDark() const { return colors.isDark(); }

    // Built once on first use and shared afterwards.
    static const AppTheme &light();
    static const AppTheme &dark();

    static AppTheme build(const ColorScheme &scheme, const StatusColors &status, const AppChartColors &charts,
                          QColor canvas);

    // The theme between a and b at t, as shown during an animated theme change.
    static AppTheme lerp(const AppTheme &a, const AppTheme &b, double t);
};

} // namespace kestrova
