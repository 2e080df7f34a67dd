#pragma once

#include "core/theme/app_chart_colors.h"
#include "core/theme/components/themed_painted_item.h"

#include <QJSValue>
#include <QList>
#include <QStringList>

namespace kestrova {

// What the charts share: the theme's chart colours, the value axis and the
// two label functions. The label texts are asked of the functions on the GUI
// thread whenever the data or a function changes, never while painting.
class ChartPainter : public ThemedPaintedItem {
    Q_OBJECT
    // Number to text for a value tick; without it the number as it is.
    Q_PROPERTY(QJSValue yLabel READ yLabel WRITE setYLabel NOTIFY labelsChanged)
    // Integer to text for an x position or a category.
    Q_PROPERTY(QJSValue xLabel READ xLabel WRITE setXLabel NOTIFY labelsChanged)

public:
    explicit ChartPainter(QQuickItem *parent = nullptr);

    QJSValue yLabel() const { return _yLabel; }
    void setYLabel(const QJSValue &label);
    QJSValue xLabel() const { return _xLabel; }
    void setXLabel(const QJSValue &label);

    // The ticks of the value axis as drawn now.
    const QList<double> &ticks() const { return _ticks; }

signals:
    void labelsChanged();

protected:
    const AppChartColors &charts() const;
    QColor seriesColor(int index) const;

    // Sets the value axis's ticks and asks their labels.
    void setTicks(QList<double> ticks);
    QString xText(int position) const;
    // Draws the value axis with its labels and returns the plot rectangle.
    QRectF paintValueAxis(QPainter &painter) const;
    // Paints a category label centred under x.
    void paintBottomLabel(QPainter &painter, const QRectF &plot, double x, const QString &text) const;

    // Derives everything the painting needs from the data; the subclasses call
    // it when their data changes.
    virtual void relabel() = 0;
    void componentComplete() override;

private:
    QJSValue _yLabel;
    QJSValue _xLabel;
    QList<double> _ticks;
    QStringList _tickLabels;
};

} // namespace kestrova
