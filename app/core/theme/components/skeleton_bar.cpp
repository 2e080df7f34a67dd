/*
 * Paints one skeleton bar. `setProgress` moves a horizontal gradient by `shift()`, and the colours
 * and radius only restyle it.
 */
#include "core/theme/components/skeleton_bar.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace kestrova {

SkeletonBar::SkeletonBar(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // `shift` depends on the width and notifies through progressChanged, so a resize must emit it
    // as well.
    connect(this, &QQuickItem::widthChanged, this, &SkeletonBar::progressChanged);
}

void SkeletonBar::setProgress(qreal progress)
{
    if (qFuzzyCompare(progress, _progress))
        return;
    _progress = progress;
    emit progressChanged();
    update();
}

void SkeletonBar::setRadius(qreal radius)
{
    // This emits and repaints on every call, including for the same value.
    _radius = radius;
    emit appearanceChanged();
    update();
}

void SkeletonBar::setTrackColor(const QColor &color)
{
    setColor(_track, color);
}

void SkeletonBar::setHighlightColor(const QColor &color)
{
    setColor(_highlight, color);
}

void SkeletonBar::setColor(QColor &field, const QColor &color)
{
    if (color == field)
        return;
    field = color;
    emit appearanceChanged();
    update();
}

void SkeletonBar::paint(QPainter *painter)
{
    const qreal w = width();
    const qreal dx = shift();
    // The gradient spans [dx, dx + w]. With a width of 100 and progress 0.25, the shift is -50, so
    // the highlight stop (0.5) lies at x 0. At progress 0 it lies at -50, outside the bar.
    QLinearGradient gradient(QPointF(dx, 0), QPointF(dx + w, 0));
    // Outside the gradient the end colour, the track, continues.
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0.1, _track);
    gradient.setColorAt(0.5, _highlight);
    gradient.setColorAt(0.9, _track);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    // The radius is capped at half of each side, so a thin bar becomes a pill.
    const qreal r = std::min({_radius, w / 2, height() / 2});
    painter->drawRoundedRect(QRectF(0, 0, w, height()), r, r);
}

} // namespace kestrova
