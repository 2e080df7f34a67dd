/*
 * Shared geometry and painting for chart axes. niceTicks picks the value-axis ticks, chartPlotRect
 * fixes the plot area inside fixed margins, and chartValueY maps values onto it by the ticks'
 * span. paintYAxis draws grid lines and labels through paintChartText, while bottomLabelIndices
 * thins out the category labels.
 */
#include "core/theme/components/chart_axes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

constexpr double plotLeft = 48;
constexpr double plotTop = 8;
constexpr double plotRightMargin = 8;
constexpr double plotBottomMargin = 24;
constexpr double tickLabelRight = 42;
constexpr int maxBottomLabels = 6;

double niceStep(double rough)
{
    // Rounds a rough step up to 1, 2, 5 or 10 times its power of ten: 0.37 has magnitude 0.1 and
    // residual 3.7, so the step becomes 0.5.
    const double exponent = std::floor(std::log10(rough));
    // Exact for the whole powers a double can hold, and never an integer that overflows.
    const double magnitude = std::pow(10.0, exponent);
    const double residual = rough / magnitude;
    const double factor = residual <= 1 ? 1 : residual <= 2 ? 2 : residual <= 5 ? 5 : 10;
    return factor * magnitude;
}

} // namespace

QList<double> niceTicks(double min, double max)
{
    // Non-finite bounds fall back to the ticks for 0..1.
    if (!std::isfinite(min) || !std::isfinite(max))
        return niceTicks(0, 1);
    // An empty range gets a unit of room; so large a value that adding 1 changes
    // nothing gets room in proportion to it instead.
    if (!(max > min))
        max = min + std::max(1.0, std::abs(min) * 1e-12);
    // Aims at four intervals: min 0 and max 37 give a rough step of 9.25, a step of 10, and ticks
    // 0, 10, 20, 30, 40.
    const double step = niceStep((max - min) / 4);
    QList<double> ticks;
    // A bound a rounding error away from a tick counts as on it (4e30 / 1e30 is not exactly 4).
    constexpr double onTick = 1e-9;
    const auto last = static_cast<long long>(std::ceil(max / step - onTick));
    // Ticks run from the multiple of step at or below min to the one at or above max.
    for (auto i = static_cast<long long>(std::floor(min / step + onTick)); i <= last; ++i)
        ticks.append(double(i) * step);
    return ticks;
}

QList<int> bottomLabelIndices(int count)
{
    QList<int> indices;
    if (count < 1)
        return indices;
    // The step is count divided by six, rounded up: 14 categories give step 3 and labels at 0, 3,
    // 6, 9 and 12.
    const int step = (count + maxBottomLabels - 1) / maxBottomLabels;
    for (int i = 0; i < count; i += step)
        indices.append(i);
    return indices;
}

QRectF chartPlotRect(QSizeF size)
{
    return QRectF(QPointF(plotLeft, plotTop),
                  QPointF(size.width() - plotRightMargin, size.height() - plotBottomMargin));
}

double chartValueY(const QRectF &plot, const QList<double> &ticks, double value)
{
    const double first = ticks.front();
    const double last = ticks.back();
    // The first and last ticks map to the plot's bottom and top, which requires them to differ.
    return plot.bottom() - (value - first) / (last - first) * plot.height();
}

void paintChartText(QPainter &painter, const QString &text, const AppTextStyle &style, QPointF at,
                    bool centerVertically, bool alignRight, bool centerHorizontally)
{
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.height();
    if (alignRight)
        at.rx() -= width;
    if (centerHorizontally)
        at.rx() -= width / 2;
    if (centerVertically)
        at.ry() -= height / 2;
    painter.save();
    painter.setFont(font);
    // When the style has no colour, the text is black.
    painter.setPen(style.color.value_or(Qt::black));
    painter.drawText(QRectF(at, QSizeF(width, height)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
}

QRectF paintYAxis(QPainter &painter, QSizeF size, const QColor &grid, const AppTextStyle &labelStyle,
                  const QStringList &labels, const QList<double> &ticks)
{
    const QRectF plot = chartPlotRect(size);
    painter.save();
    painter.setPen(QPen(grid, 1));
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const double y = chartValueY(plot, ticks, ticks[i]);
        // Grid lines span from the plot's left edge to the right margin; labels are right-aligned
        // at x = 42, which leaves 6 pixels before the plot.
        painter.drawLine(QPointF(plotLeft, y), QPointF(size.width() - plotRightMargin, y));
        // A tick beyond the end of the labels list gets a line but no label.
        if (i < labels.size())
            paintChartText(painter, labels[i], labelStyle, QPointF(tickLabelRight, y), true, true);
    }
    painter.restore();
    return plot;
}

} // namespace kestrova
