/*
 * Base class for the charts: it holds the two label functions and the value axis. Changing a label
 * function, or completing the component, calls the subclass's relabel, which computes ticks and
 * passes them to setTicks. setTicks calls the y function once per tick and stores the texts, so
 * painting only reads stored strings. The painting helpers take their colours and text styles from
 * the theme's chart colours.
 */
#include "core/theme/components/chart_painter.h"

#include "core/theme/components/chart_axes.h"
#include "core/theme/theme_access.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace kestrova {
namespace {

constexpr double bottomLabelGap = 6;

QString callLabel(const QJSValue &function, const QJSValue &argument, const QString &fallback)
{
    // A non-callable function, or one that returns an error, yields the fallback text.
    if (!function.isCallable())
        return fallback;
    const QJSValue text = function.call({argument});
    return text.isError() ? fallback : text.toString();
}

} // namespace

ChartPainter::ChartPainter(QQuickItem *parent) : ThemedPaintedItem(parent) {}

void ChartPainter::setYLabel(const QJSValue &label)
{
    _yLabel = label;
    emit labelsChanged();
    relabel();
}

void ChartPainter::setXLabel(const QJSValue &label)
{
    _xLabel = label;
    emit labelsChanged();
    relabel();
}

const AppChartColors &ChartPainter::charts() const
{
    return ThemeAccess::charts(theme());
}

QColor ChartPainter::seriesColor(int index) const
{
    const QList<QColor> &series = charts().series;
    if (series.isEmpty())
        return Qt::black;
    const auto count = int(series.size());
    // Also wraps negative indices: with 5 colours, -1 gives colour 4 and 7 gives colour 2.
    return series[((index % count) + count) % count];
}

void ChartPainter::setTicks(QList<double> ticks)
{
    _ticks = std::move(ticks);
    _tickLabels.clear();
    for (double tick : _ticks)
        _tickLabels.append(callLabel(_yLabel, QJSValue(tick), QString::number(tick)));
    update();
}

QString ChartPainter::xText(int position) const
{
    return callLabel(_xLabel, QJSValue(position), QString::number(position));
}

QRectF ChartPainter::paintValueAxis(QPainter &painter) const
{
    const AppChartColors &colors = charts();
    return paintYAxis(painter, size(), colors.grid, colors.axisLabel, _tickLabels, _ticks);
}

void ChartPainter::paintBottomLabel(QPainter &painter, const QRectF &plot, double x, const QString &text) const
{
    // Centred under x, but kept inside the chart: a painted item cannot draw past its edges.
    const AppTextStyle &style = charts().axisLabel;
    const double half = QFontMetricsF(style.font()).horizontalAdvance(text) / 2;
    // Clamping keeps half the text's width inside the item on each side; text wider than the item
    // is centred on the item instead.
    const double centre = std::clamp(x, std::min(half, width() / 2), std::max(width() - half, width() / 2));
    paintChartText(painter, text, style, QPointF(centre, plot.bottom() + bottomLabelGap), false, false, true);
}

void ChartPainter::componentComplete()
{
    // Relabels after the base class's completion, so the labels are computed once the properties
    // set from QML are in place.
    ThemedPaintedItem::componentComplete();
    relabel();
}

} // namespace kestrova
