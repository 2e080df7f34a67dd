/*
 * Paints a rounded rectangle filled with a linear gradient along the item's diagonal, from
 * top-left to bottom-right. Each setter ignores values equal to the current one, emits `changed`
 * and schedules a repaint. `paint` pairs each colour with the stop at the same index.
 */
#include "core/theme/components/diagonal_gradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kestrova {
namespace {

// QML hands colours over as colours or as their names ("#3B82F6").
QColor colorOf(const QVariant &value)
{
    // Strings are parsed as colour names; any other value is converted to a QColor.
    return value.typeId() == QMetaType::QString ? QColor::fromString(value.toString()) : value.value<QColor>();
}

} // namespace

DiagonalGradient::DiagonalGradient(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DiagonalGradient::setColors(const QVariantList &colors)
{
    if (colors == _colors)
        return;
    _colors = colors;
    emit changed();
    update();
}

void DiagonalGradient::setStops(const QVariantList &stops)
{
    if (stops == _stops)
        return;
    _stops = stops;
    emit changed();
    update();
}

void DiagonalGradient::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _radius))
        return;
    _radius = radius;
    emit changed();
    update();
}

void DiagonalGradient::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    // Only as many pairs as the shorter list are used, so extra colours or stops are ignored, and
    // two empty lists leave the gradient without stops.
    for (qsizetype i = 0; i < _colors.size() && i < _stops.size(); ++i)
        gradient.setColorAt(_stops[i].toReal(), colorOf(_colors[i]));
    QPainterPath shape;
    // A radius of 0 gives square corners.
    shape.addRoundedRect(box, _radius, _radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shape, gradient);
}

} // namespace kestrova
