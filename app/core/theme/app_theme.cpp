/*
 * Assembles the light and dark themes from a colour scheme, status and chart extensions and a
 * canvas colour, always with the standard text theme. It also blends two themes part by part.
 */
#include "core/theme/app_theme.h"

#include "core/theme/color_lerp.h"

namespace kestrova {

AppTheme AppTheme::build(const ColorScheme &scheme, const StatusColors &status, const AppChartColors &charts,
                         QColor canvas)
{
    return AppTheme{scheme, AppTextTheme::standard(), canvas, status, charts};
}

const AppTheme &AppTheme::light()
{
    static const AppTheme theme =
        build(ColorScheme::light(), StatusColors::light(), AppChartColors::light(), argb(0xFFF5F8FB));
    return theme;
}

const AppTheme &AppTheme::dark()
{
    static const AppTheme theme =
        build(ColorScheme::dark(), StatusColors::dark(), AppChartColors::dark(), argb(0xFF0B121A));
    return theme;
}

AppTheme AppTheme::lerp(const AppTheme &a, const AppTheme &b, double t)
{
    AppTheme result;
    result.colors = ColorScheme::lerp(a.colors, b.colors, t);
    result.text = AppTextTheme::lerp(a.text, b.text, t);
    result.canvas = lerpColor(a.canvas, b.canvas, t);
    // If only b has an extension, it is taken whole and unblended. If only a has one, a's lerp
    // receives nullptr for b. If neither has one, the result stays empty.
    if (a.status)
        result.status = a.status->lerp(b.status ? &*b.status : nullptr, t);
    else
        result.status = b.status;
    if (a.charts)
        result.charts = a.charts->lerp(b.charts ? &*b.charts : nullptr, t);
    else
        result.charts = b.charts;
    return result;
}

} // namespace kestrova
