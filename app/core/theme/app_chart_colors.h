#pragma once

#include "core/theme/app_text_style.h"

#include <QColor>
#include <QList>

namespace kestrova {

// The chart palette every theme carries: series colours (taken modulo the
// list's length), grid lines and the axis label style.
struct AppChartColors {
    QList<QColor> series;
    QColor grid;
    AppTextStyle axisLabel;

    static const AppChartColors &light();
    static const AppChartColors &dark();

    // Series interpolate element-wise up to the shorter list; without another
    // set, this one.
    AppChartColors lerp(const AppChartColors *other, double t) const;

    bool operator==(const AppChartColors &) const = default;
};

} // namespace kestrova
