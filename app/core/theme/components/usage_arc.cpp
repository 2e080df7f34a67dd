/*
 * Draws the usage ring and exposes its inputs to QML as optional values. Unset or unusable inputs
 * are stored as empty optionals, and the effective colours then fall back to the theme. Every
 * setter and every theme step goes through apply, which emits the one changed signal shared by all
 * properties and schedules a repaint. paint then reads only the effective values and the clamped
 * share.
 */
#include "core/theme/components/usage_arc.h"

#include "core/theme/app_colors.h"
#include "core/theme/components/usage_fill.h"
#include "core/theme/theme_access.h"

#include <QPainter>

#include <algorithm>

namespace kestrova {
namespace {

std::optional<double> numberOrNone(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Empty when the value is undefined, null or not convertible to a number, so passing undefined
    // from QML clears the fraction.
    return value.isValid() && !value.isNull() && ok ? std::optional(number) : std::nullopt;
}

std::optional<QColor> colourOrNone(const QVariant &value)
{
    const QColor colour = value.value<QColor>();
    return value.isValid() && !value.isNull() && colour.isValid() ? std::optional(colour) : std::nullopt;
}

} // namespace

UsageArc::UsageArc(QQuickItem *parent) : ThemedPaintedItem(parent) {}

QVariant UsageArc::fraction() const
{
    return _fraction ? QVariant(*_fraction) : QVariant();
}

void UsageArc::setFraction(const QVariant &fraction)
{
    const auto value = numberOrNone(fraction);
    // Comparing optionals means clearing an already clear fraction emits nothing.
    if (value == _fraction)
        return;
    _fraction = value;
    apply();
}

void UsageArc::setFillColor(const QVariant &color)
{
    const auto value = colourOrNone(color);
    if (value == _fill)
        return;
    _fill = value;
    apply();
}

void UsageArc::setTrackColor(const QVariant &color)
{
    const auto value = colourOrNone(color);
    if (value == _track)
        return;
    _track = value;
    apply();
}

void UsageArc::setRingWidth(qreal width)
{
    // Only a width that differs beyond the fuzzy tolerance triggers changed and a repaint.
    if (qFuzzyCompare(width, _ringWidth))
        return;
    _ringWidth = width;
    apply();
}

QColor UsageArc::effectiveFill() const
{
    if (_fill)
        return *_fill;
    // The unclamped fraction picks the band, so 1.3 still gives the top band. With no fraction
    // there is nothing to grade, so the neutral status colour stands in.
    return _fraction ? usageFillColor(theme(), *_fraction) : ThemeAccess::status(theme()).neutral;
}

QColor UsageArc::effectiveTrack() const
{
    return _track ? *_track : AppColors::trackWellOf(theme());
}

qreal UsageArc::drawnFraction() const
{
    return std::clamp(_fraction.value_or(0.0), 0.0, 1.0);
}

void UsageArc::themeChanged()
{
    apply();
}

void UsageArc::apply()
{
    emit changed();
    update();
}

void UsageArc::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    // The pen is centred on the path, so the radius is pulled in by half the ring width to keep
    // the stroke inside the item. A 100 by 80 item with width 4 gives radius 38, and the stroke
    // reaches 40 from the centre.
    const qreal radius = (side - _ringWidth) / 2;
    const QRectF circle(width() / 2 - radius, height() / 2 - radius, 2 * radius, 2 * radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(effectiveTrack(), _ringWidth));
    painter->drawEllipse(circle);
    const qreal share = drawnFraction();
    // An empty or unknown share leaves only the track.
    if (share <= 0)
        return;
    QPen arc(effectiveFill(), _ringWidth);
    arc.setCapStyle(Qt::RoundCap);
    painter->setPen(arc);
    // QPainter counts sixteenths of a degree, anticlockwise from 3 o'clock.
    painter->drawArc(circle, 90 * 16, -qRound(share * 360 * 16));
}

} // namespace kestrova
