/*
 * Defines the light and dark chart palettes as function-local statics built once, and blends two
 * palettes by a factor t.
 */
#include "core/theme/app_chart_colors.h"

#include "core/theme/app_text_theme.h"
#include "core/theme/color_lerp.h"

#include <algorithm>

namespace kestrova {
namespace {

AppTextStyle axisLabelIn(QColor color)
{
    // All axis labels share this style and differ only in colour.
    return AppTextStyle{QString::fromLatin1(appFontFamily), 11, 700, 1.0, 0, false, color};
}

} // namespace

const AppChartColors &AppChartColors::light()
{
    static const AppChartColors colors{
        {argb(0xFF0B7FC0), argb(0xFF9333EA), argb(0xFF0F8F84), argb(0xFFA45F00), argb(0xFFC0362C)},
        argb(0xFFDDE4EC),
        axisLabelIn(argb(0xFF64717F))};
    return colors;
}

const AppChartColors &AppChartColors::dark()
{
    static const AppChartColors colors{
        {argb(0xFF48B3EC), argb(0xFF9333EA), argb(0xFF3CCBB9), argb(0xFFF0B453), argb(0xFFF3837A)},
        argb(0xFF213041),
        axisLabelIn(argb(0xFF8597AB))};
    return colors;
}

AppChartColors AppChartColors::lerp(const AppChartColors *other, double t) const
{
    // A null other returns an unchanged copy of this palette, whatever t is.
    if (!other)
        return *this;
    AppChartColors result;
    // Series past the shorter list are dropped: blending a 5-colour palette with a 3-colour one
    // gives 3 colours.
    const auto count = std::min(series.size(), other->series.size());
    for (qsizetype i = 0; i < count; ++i)
        result.series.append(lerpColor(series[i], other->series[i], t));
    result.grid = lerpColor(grid, other->grid, t);
    // Grid and axis label always blend, whatever the series lengths.
    result.axisLabel = lerpTextStyle(axisLabel, other->axisLabel, t);
    return result;
}

} // namespace kestrova
