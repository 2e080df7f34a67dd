#pragma once

#include "core/theme/components/chart_painter.h"

#include <QPointF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// One line of a chart: its points in drawing order and its palette index.
struct ChartSeries {
    QList<QPointF> points;
    int colorIndex = 0;
};

// The painting of a line chart: series of points over a numeric x axis, the
// value axis always including 0, at most six x labels.
class LineChartPainter : public ChartPainter {
    Q_OBJECT
    QML_ELEMENT
    // [{ points: [[x, y], …], colorIndex }]
    Q_PROPERTY(QVariantList series READ series WRITE setSeries NOTIFY seriesChanged)

public:
    explicit LineChartPainter(QQuickItem *parent = nullptr);

    QVariantList series() const { return _seriesValue; }
    void setSeries(const QVariantList &series);

    void paint(QPainter *painter) override;

signals:
    void seriesChanged();

protected:
    void relabel() override;

private:
    double xPosition(const QRectF &plot, double x) const;

    QVariantList _seriesValue;
    QList<ChartSeries> _series;
    double _minX = 0;
    double _maxX = 0;
    // The labelled x values and their texts.
    QList<std::pair<double, QString>> _xLabels;
};

} // namespace kestrova
