/*
 * Declares a QML-registered painted item whose colour, stroke width, start angle, span angle and
 * cap style are all plain stored properties read by `paint`. All five share the one `changed`
 * signal, so a binding on any of them is re-evaluated when any of them changes.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// A circular arc stroke inside the item's square, the moving part of the
// circular progress indicators. Angles in degrees, clockwise from 12 o'clock.
class ProgressArc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY changed)
    Q_PROPERTY(qreal startAngle READ startAngle WRITE setStartAngle NOTIFY changed)
    Q_PROPERTY(qreal spanAngle READ spanAngle WRITE setSpanAngle NOTIFY changed)
    Q_PROPERTY(bool roundCap READ roundCap WRITE setRoundCap NOTIFY changed)

public:
    explicit ProgressArc(QQuickItem *parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor &color);
    qreal strokeWidth() const { return _strokeWidth; }
    void setStrokeWidth(qreal width);
    qreal startAngle() const { return _start; }
    void setStartAngle(qreal angle);
    qreal spanAngle() const { return _span; }
    void setSpanAngle(qreal angle);
    bool roundCap() const { return _roundCap; }
    void setRoundCap(bool round);

    void paint(QPainter *painter) override;

signals:
    // Emitted for every property; QML cannot tell which one changed.
    void changed();

private:
    void set(qreal &field, qreal value);

    // A default-constructed QColor is invalid until a colour is set.
    QColor _color;
    qreal _strokeWidth = 4;
    qreal _start = 0;
    // By default the arc covers three quarters of the circle.
    qreal _span = 270;
    bool _roundCap = false;
};

} // namespace kestrova
