/*
 * Computes where a studio mark sits on a picture, as a free function and as a QML object that
 * stores its two inputs and recomputes the square on every read.
 */
#include "core/theme/components/studio_mark_placement.h"

#include <algorithm>

namespace kestrova {
namespace {

constexpr double markShare = 0.22;
constexpr double markInset = 0.04;

} // namespace

std::optional<QRectF> studioMarkSquare(QSizeF box, QSizeF picture)
{
    // The negated comparisons also reject NaN, not only zero and negative sizes.
    if (!(picture.width() > 0) || !(picture.height() > 0) || !(box.width() > 0) || !(box.height() > 0))
        return std::nullopt;
    // For a box of 200×100 and a picture of 400×400, the picture is drawn at 100×100 at (50, 0).
    // Then s = 100, the side is 22, the corner is (146, 96) and the square is (124, 74, 22, 22).
    const QSizeF drawn = picture.scaled(box, Qt::KeepAspectRatio);
    const QRectF pictureRect(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);
    const double s = std::min(drawn.width(), drawn.height());
    const double side = markShare * s;
    const QPointF bottomRight = pictureRect.bottomRight() - QPointF(markInset * s, markInset * s);
    return QRectF(bottomRight - QPointF(side, side), QSizeF(side, side));
}

// Only the input is stored; `valid` and `square` are recomputed from it when read.
void StudioMarkPlacement::setBox(QSizeF box)
{
    if (box == _box)
        return;
    _box = box;
    emit changed();
}

void StudioMarkPlacement::setPictureSize(QSizeF size)
{
    if (size == _picture)
        return;
    _picture = size;
    emit changed();
}

} // namespace kestrova
