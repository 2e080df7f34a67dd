/*
 * Paints an arc in the largest centred square that fits the item, from a start angle over a span,
 * with a flat or round cap. Each setter ignores an unchanged value; otherwise it signals changed
 * and repaints.
 */
#include "core/theme/components/progress_arc.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace kestrova {

ProgressArc::ProgressArc(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ProgressArc::set(qreal &field, qreal value)
{
    if (qFuzzyCompare(field, value))
        return;
    field = value;
    emit changed();
    update();
}

void ProgressArc::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    emit changed();
    update();
}

void ProgressArc::setStrokeWidth(qreal width)
{
    set(_strokeWidth, width);
}

void ProgressArc::setStartAngle(qreal angle)
{
    set(_start, angle);
}

void ProgressArc::setSpanAngle(qreal angle)
{
    set(_span, angle);
}

void ProgressArc::setRoundCap(bool round)
{
    if (round == _roundCap)
        return;
    _roundCap = round;
    emit changed();
    update();
}

void ProgressArc::paint(QPainter *painter)
{
    // Insetting by half the stroke keeps the stroke inside the square: a 100×60 item with stroke 8
    // gives side 60 and the circle (24, 4, 52, 52).
    const qreal side = std::min(width(), height());
    const qreal inset = _strokeWidth / 2;
    const QRectF circle((width() - side) / 2 + inset, (height() - side) / 2 + inset, side - _strokeWidth,
                        side - _strokeWidth);
    QPen pen(_color, _strokeWidth);
    pen.setCapStyle(_roundCap ? Qt::RoundCap : Qt::FlatCap);
    painter->setRenderHint(QPainter::Antialiasing);
    // This item's angles run clockwise from 12 o'clock: start 0 becomes Qt's 90°, and the negated
    // span turns clockwise, so a span of 90 ends at 3 o'clock.
    painter->setPen(pen);
    // QPainter counts sixteenths of a degree, anticlockwise from 3 o'clock.
    painter->drawArc(circle, int((90 - _start) * 16), int(-_span * 16));
}

} // namespace kestrova
