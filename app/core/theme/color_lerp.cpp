/*
 * Blends two colours by their 8-bit RGBA values, one channel at a time.
 */
#include "core/theme/color_lerp.h"

#include <algorithm>

namespace kestrova {
namespace {

int lerpChannel(int a, int b, double t)
{
    // The cast truncates: 0 to 255 at t = 0.5 gives 127.5, which becomes 127. The clamp keeps t
    // values outside 0..1 in range.
    return std::clamp(static_cast<int>(a + (b - a) * t), 0, 255);
}

} // namespace

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    const QRgb x = a.rgba();
    const QRgb y = b.rgba();
    return QColor::fromRgba(qRgba(lerpChannel(qRed(x), qRed(y), t), lerpChannel(qGreen(x), qGreen(y), t),
                                  lerpChannel(qBlue(x), qBlue(y), t), lerpChannel(qAlpha(x), qAlpha(y), t)));
}

} // namespace kestrova
