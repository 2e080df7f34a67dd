/*
 * Turns a QML list of series into point lists, works out the x range, bottom labels and value-axis
 * ticks from them, and paints each series as a line, or as a dot when it has one point. setSeries
 * parses and then relabels. paint reads what relabel leaves (_minX, _maxX, _xLabels and the ticks)
 * to map points into the plot rectangle that paintValueAxis returns.
 */
#include "core/theme/components/line_chart_painter.h"

#include "core/theme/components/chart_axes.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

constexpr double lineWidth = 2;
constexpr double dotRadius = 3;

// A point given as [x, y] or as a point value.
std::optional<QPointF> chartPointOf(const QVariant &value)
{
    // The typeId test sends a point value to the point branch even if it could also convert to a
    // list; a list of any length other than two is dropped.
    if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QPointF) {
        const QVariantList pair = value.toList();
        if (pair.size() == 2)
            return QPointF(pair[0].toDouble(), pair[1].toDouble());
        return std::nullopt;
    }
    if (value.canConvert<QPointF>())
        return value.toPointF();
    return std::nullopt;
}

QList<ChartSeries> chartSeriesOf(const QVariantList &value)
{
    QList<ChartSeries> series;
    for (const QVariant &entry : value) {
        const QVariantMap map = entry.toMap();
        // An entry that is not a map gives an empty series with colour index 0; points that do not
        // parse are skipped, not kept as zero.
        ChartSeries line{{}, map.value(QStringLiteral("colorIndex")).toInt()};
        for (const QVariant &point : map.value(QStringLiteral("points")).toList()) {
            if (const auto p = chartPointOf(point))
                line.points.append(*p);
        }
        series.append(line);
    }
    return series;
}

} // namespace

LineChartPainter::LineChartPainter(QQuickItem *parent) : ChartPainter(parent) {}

void LineChartPainter::setSeries(const QVariantList &series)
{
    _seriesValue = series;
    _series = chartSeriesOf(series);
    emit seriesChanged();
    relabel();
}

void LineChartPainter::relabel()
{
    // minY and maxY start at 0, so the value range always includes 0: points with y from 3 to 8
    // give a range of 0 to 8.
    double minY = 0;
    double maxY = 0;
    bool any = false;
    for (const ChartSeries &line : std::as_const(_series)) {
        for (const QPointF &p : line.points) {
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
            // The x extremes start from the first point rather than from 0, so the x range need
            // not include zero.
            _minX = any ? std::min(_minX, p.x()) : p.x();
            _maxX = any ? std::max(_maxX, p.x()) : p.x();
            any = true;
        }
    }
    if (!any)
        _minX = _maxX = 0;

    _xLabels.clear();
    if (any) {
        // Whole x positions from the first: halves round away from zero.
        const auto count = int(std::round(_maxX - _minX)) + 1;
        const auto base = int(std::round(_minX));
        // Example: _minX 2.4 and _maxX 7.6 give count round(5.2) + 1 = 6 and base 2; label d sits
        // at 2.4 + d and reads as 2 + d.
        for (int d : bottomLabelIndices(count))
            _xLabels.append({_minX + d, xText(base + d)});
    }
    setTicks(niceTicks(minY, maxY));
}

double LineChartPainter::xPosition(const QRectF &plot, double x) const
{
    const double span = _maxX - _minX;
    // With a single x value, or no points, every point is centred horizontally instead of dividing
    // by a zero span.
    if (span == 0)
        return plot.center().x();
    return plot.left() + (x - _minX) / span * plot.width();
}

void LineChartPainter::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF plot = paintValueAxis(*painter);
    for (const auto &[x, text] : std::as_const(_xLabels))
        paintBottomLabel(*painter, plot, xPosition(plot, x), text);

    for (const ChartSeries &line : std::as_const(_series)) {
        // A series with no points draws nothing, and one with a single point is drawn as a dot,
        // since a one-point path has no segment to stroke.
        if (line.points.isEmpty())
            continue;
        const QColor colour = seriesColor(line.colorIndex);
        // Maps a data point into the plot: x through xPosition, y through the current ticks.
        auto at = [&](QPointF p) { return QPointF(xPosition(plot, p.x()), chartValueY(plot, ticks(), p.y())); };
        if (line.points.size() == 1) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(colour);
            painter->drawEllipse(at(line.points.front()), dotRadius, dotRadius);
            continue;
        }
        QPainterPath path(at(line.points.front()));
        for (qsizetype i = 1; i < line.points.size(); ++i)
            path.lineTo(at(line.points[i]));
        QPen pen(colour, lineWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
}

} // namespace kestrova
