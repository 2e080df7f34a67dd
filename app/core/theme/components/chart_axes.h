#pragma once

#include "core/theme/app_text_style.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

namespace kestrova {

// Tick values for a value axis from `min` to `max`: at least two, ascending,
// a step of 1, 2 or 5 times a power of ten aiming at four intervals, the
// first at or below `min` and the last at or above `max`.
QList<double> niceTicks(double min, double max);

// The categories that get a label under a chart: at most six, evenly spaced
// from the first.
QList<int> bottomLabelIndices(int count);

// The area inside the axes of a chart of that size, where its data goes: the
// left margin holds the tick labels, the bottom margin the category labels.
QRectF chartPlotRect(QSizeF size);

// The vertical position of `value` on a value axis spanning the ticks.
double chartValueY(const QRectF &plot, const QList<double> &ticks, double value);

// One line of text with its top-left corner at `at`, moved left by its width
// (alignRight) or half of it (centerHorizontally), and up by half its height
// (centerVertically).
void paintChartText(QPainter &painter, const QString &text, const AppTextStyle &style, QPointF at,
                    bool centerVertically, bool alignRight, bool centerHorizontally = false);

// Draws the grid line and label of every tick (labels[i] belongs to ticks[i])
// and returns the plot rectangle.
QRectF paintYAxis(QPainter &painter, QSizeF size, const QColor &grid, const AppTextStyle &labelStyle,
                  const QStringList &labels, const QList<double> &ticks);

} // namespace kestrova
