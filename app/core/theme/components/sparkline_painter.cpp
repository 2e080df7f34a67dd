/*
 * Maps values to points and strokes them. `sparklinePoints` does all the geometry without
 * painting. The item rebuilds the points from its current size at every paint and draws them as a
 * polyline 2 pixels wide with round caps and joins in the theme's primary colour.
 */
#include "core/theme/components/sparkline_painter.h"

#include "core/theme/theme_access.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestrova {
namespace {

constexpr double sparklineWidth = 2;

} // namespace

QList<QPointF> sparklinePoints(const QList<double> &values, QSizeF size)
{
    QList<QPointF> points;
    // With fewer than two values there is no line, and the step below would divide by zero.
    if (values.size() < 2)
        return points;
    const auto [least, greatest] = std::minmax_element(values.begin(), values.end());
    const double min = *least;
    const double range = *greatest - min;
    // With a width of 100 and 5 values the step is 25, so x runs 0, 25, 50, 75, 100.
    const double step = size.width() / double(values.size() - 1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Y grows downward. With values from 2 to 10 and a height of 40, 2 maps to 40, 6 to 20 and
        // 10 to 0.
        const double y = range == 0 ? size.height() / 2 : size.height() - (values[i] - min) / range * size.height();
        points.append(QPointF(double(i) * step, y));
    }
    return points;
}

SparklinePainter::SparklinePainter(QQuickItem *parent) : ThemedPaintedItem(parent) {}

void SparklinePainter::setValues(const QList<double> &values)
{
    // An equal list neither signals nor repaints.
    if (values == _values)
        return;
    _values = values;
    emit valuesChanged();
    update();
}

void SparklinePainter::paint(QPainter *painter)
{
    const QList<QPointF> points = sparklinePoints(_values, size());
    if (points.isEmpty())
        return;
    QPainterPath path(points.front());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    // The colour is read at each paint rather than stored.
    QPen pen(ThemeAccess::colors(theme()).primary, sparklineWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->drawPath(path);
}

} // namespace kestrova
