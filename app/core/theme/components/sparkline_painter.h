#pragma once

#include "core/theme/components/themed_painted_item.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// Where the values of a sparkline lie in a box of that size: evenly across
// the width, the least value at the bottom and the greatest at the top, all
// on the middle line when they are equal. Fewer than two values draw nothing.
QList<QPointF> sparklinePoints(const QList<double> &values, QSizeF size);

// A thin trend line without axes in the theme's primary colour.
class SparklinePainter : public ThemedPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<double> values READ values WRITE setValues NOTIFY valuesChanged)

public:
    explicit SparklinePainter(QQuickItem *parent = nullptr);

    QList<double> values() const { return _values; }
    void setValues(const QList<double> &values);

    void paint(QPainter *painter) override;

signals:
    void valuesChanged();

private:
    QList<double> _values;
};

} // namespace kestrova
