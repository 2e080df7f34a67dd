/*
 * Lays out and paints grouped bar charts. setGroups and setCompact store the data and call
 * relabel, which finds the largest value, picks the labelled categories and sets the value axis
 * ticks from 0 up to that value. paint draws the value axis first to get the plot rectangle. It
 * then asks layoutBars for one rectangle per positive value, scaled so the last tick reaches the
 * plot's top, fills each with its series colour, and finally draws the category labels.
 */
#include "core/theme/components/bar_chart_painter.h"

#include "core/theme/components/chart_axes.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestrova {
namespace {

constexpr double barWidth = 6;
constexpr double minimumBarWidth = 1;
constexpr double barGap = 2;
constexpr double barCornerRadius = 2;
// The share of its slot that a compact group fills.
constexpr double compactGroupShare = 0.8;

// A bar with its two upper corners rounded and its foot square.
QPainterPath barShape(const QRectF &bar)
{
    // The corner radius never exceeds half the bar's width or its height, so a 1-pixel-wide bar
    // gets r = 0.5 and a very short bar does not curve below its foot.
    const double r = std::min({barCornerRadius, bar.width() / 2, bar.height()});
    QPainterPath path;
    path.moveTo(bar.bottomLeft());
    path.lineTo(bar.left(), bar.top() + r);
    path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
    path.lineTo(bar.right() - r, bar.top());
    path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
    path.lineTo(bar.bottomRight());
    path.closeSubpath();
    return path;
}

} // namespace

QList<ChartBar> layoutBars(const QList<QList<double>> &groups, const QRectF &plot, double scaleTop, bool compact)
{
    QList<ChartBar> bars;
    if (groups.isEmpty())
        return bars;
    // Each category gets an equal slot; a plot 300 wide with 5 groups gives slots of 60.
    const double slot = plot.width() / double(groups.size());
    for (qsizetype j = 0; j < groups.size(); ++j) {
        const QList<double> &values = groups[j];
        const auto n = double(values.size());
        if (n == 0)
            continue;
        // In compact mode, a slot of 20 with 3 values gives (16 - 4) / 3 = 4 pixels per bar, held
        // within 1..6; otherwise every bar is 6 wide.
        const double w = compact
            ? std::clamp((compactGroupShare * slot - (n - 1) * barGap) / n, minimumBarWidth, barWidth)
            : barWidth;
        // Centres the group in its slot: 3 bars of 6 with gaps of 2 make a group 22 wide, which
        // starts 19 into a slot of 60.
        double x = plot.left() + double(j) * slot + (slot - (n * w + (n - 1) * barGap)) / 2;
        for (qsizetype k = 0; k < values.size(); ++k) {
            const double h = values[k] / scaleTop * plot.height();
            if (h > 0)
                bars.append({QRectF(x, plot.bottom() - h, w, h), int(k)});
            // x advances even for a skipped value, so value k keeps its position and palette
            // colour k.
            x += w + barGap;
        }
    }
    return bars;
}

BarChartPainter::BarChartPainter(QQuickItem *parent) : ChartPainter(parent) {}

void BarChartPainter::setGroups(const QVariantList &groups)
{
    // Emits and relabels on every call, even with equal data; values that do not convert to a
    // number become 0 and so leave gaps.
    _groupsValue = groups;
    _groups.clear();
    for (const QVariant &group : groups) {
        QList<double> values;
        for (const QVariant &value : group.toList())
            values.append(value.toDouble());
        _groups.append(values);
    }
    emit groupsChanged();
    relabel();
}

void BarChartPainter::setCompact(bool compact)
{
    if (compact == _compact)
        return;
    _compact = compact;
    emit groupsChanged();
    relabel();
}

void BarChartPainter::relabel()
{
    // top starts at 0 so the axis always includes 0; empty or all-negative data give niceTicks(0,
    // 0), which becomes 0..1.
    double top = 0;
    for (const QList<double> &group : std::as_const(_groups)) {
        for (double value : group)
            top = std::max(top, value);
    }
    const auto count = int(_groups.size());
    QList<int> labelled;
    // Compact mode labels only the first and last categories, or just one for a single category,
    // and nothing when there are no categories.
    if (_compact && count > 0)
        labelled = count == 1 ? QList<int>{0} : QList<int>{0, count - 1};
    else if (!_compact)
        labelled = bottomLabelIndices(count);
    _categoryLabels.clear();
    for (int i : labelled)
        _categoryLabels.append({i, xText(i)});
    setTicks(niceTicks(0, top));
}

void BarChartPainter::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF plot = paintValueAxis(*painter);
    if (_groups.isEmpty())
        return;
    painter->setPen(Qt::NoPen);
    // The last tick is the scale top, so the tallest bar reaches at most the plot's top.
    for (const ChartBar &bar : layoutBars(_groups, plot, ticks().back(), _compact)) {
        painter->setBrush(seriesColor(bar.colorIndex));
        painter->drawPath(barShape(bar.rect));
    }
    // Uses the same slot width as layoutBars, so each label sits at the centre of its category's
    // slot.
    const double slot = plot.width() / double(_groups.size());
    for (const auto &[index, text] : std::as_const(_categoryLabels))
        paintBottomLabel(*painter, plot, plot.left() + (index + 0.5) * slot, text);
}

} // namespace kestrova
