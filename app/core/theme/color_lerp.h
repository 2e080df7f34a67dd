#pragma once

#include <QColor>

namespace kestrova {

// Channel-wise linear interpolation of two colours at t (0 gives a, 1 gives b),
// each 8-bit channel truncated toward zero as the theme animation expects.
QColor lerpColor(const QColor &a, const QColor &b, double t);

// A colour given as 0xAARRGGBB.
inline QColor argb(unsigned int value)
{
    return QColor::fromRgba(value);
}

} // namespace kestrova
