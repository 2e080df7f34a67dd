/*
 * Implements the containment mask of small buttons. The setters store their value and signal only
 * on a change, `area` grows a size to the minimum, and `contains` tests a point against the
 * target's current size.
 */
#include "core/theme/components/tap_area_mask.h"

#include <algorithm>

namespace kestrova {

void TapAreaMask::setTarget(QQuickItem *target)
{
    if (target == _target)
        return;
    _target = target;
    emit targetChanged();
}

void TapAreaMask::setMinimumSize(qreal size)
{
    if (qFuzzyCompare(size, _minimumSize))
        return;
    _minimumSize = size;
    emit minimumSizeChanged();
}

void TapAreaMask::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    emit activeChanged();
}

QRectF TapAreaMask::area(QSizeF size, qreal minimumSize)
{
    // A 24×30 button with a minimum of 44 grows by 10 and 7, giving (-10, -7, 44, 44). A side
    // already over the minimum grows by 0.
    const qreal growX = std::max<qreal>(0, (minimumSize - size.width()) / 2);
    const qreal growY = std::max<qreal>(0, (minimumSize - size.height()) / 2);
    return QRectF(-growX, -growY, size.width() + 2 * growX, size.height() + 2 * growY);
}

bool TapAreaMask::contains(const QPointF &point) const
{
    // The QPointer becomes null once the target is destroyed, and the mask then accepts nothing.
    if (!_target || !_active)
        return false;
    const QRectF accepted = area(_target->size(), _minimumSize);
    // The test is half-open: left and top are inside, right and bottom are not. In the 24×30
    // example, x = 34 is rejected.
    return point.x() >= accepted.left() && point.x() < accepted.right() && point.y() >= accepted.top() &&
           point.y() < accepted.bottom();
}

} // namespace kestrova
