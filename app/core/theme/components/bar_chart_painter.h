#pragma once

#include "core/theme/components/chart_painter.h"

#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// One drawn bar and the palette index of its colour.
struct ChartBar {
    QRectF rect;
    int colorIndex = 0;
};

// The bars of groups of values side by side per category, centred in each
// category's slot of the plot, scaled so that `scaleTop` reaches the plot's
// top. Values of 0 and below leave a gap and no bar. Compact bars shrink to
// fit their slot (at most 6, at least 1 pixel wide).
QList<ChartBar> layoutBars(const QList<QList<double>> &groups, const QRectF &plot, double scaleTop, bool compact);

// The painting of a bar chart: per category a group of bars, value k in
// palette colour k, over a value axis from 0.
class BarChartPainter : public ChartPainter {
    Q_OBJECT
    QML_ELEMENT
    // One list of numbers per category, left to right.
    Q_PROPERTY(QVariantList groups READ groups WRITE setGroups NOTIFY groupsChanged)
    // Bars shrink to fit and only the first and last categories are labelled.
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY groupsChanged)

public:
    explicit BarChartPainter(QQuickItem *parent = nullptr);

    QVariantList groups() const { return _groupsValue; }
    void setGroups(const QVariantList &groups);
    bool compact() const { return _compact; }
    void setCompact(bool compact);

    void paint(QPainter *painter) override;

signals:
    void groupsChanged();

protected:
    void relabel() override;

private:
    QVariantList _groupsValue;
    QList<QList<double>> _groups;
    bool _compact = false;
    // The labelled categories and their texts.
    QList<std::pair<int, QString>> _categoryLabels;
};

} // namespace kestrova
