/*
 * Base for items whose pictures depend on their size and pixel ratio. It marks the item as having
 * content and asks for a polish on a size change, a window change or a pixel-ratio change, so that
 * subclasses redraw in updatePolish.
 */
#include "core/theme/components/picture_item.h"

namespace kestrova {

PictureItem::PictureItem(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void PictureItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move without a change of size needs no new picture.
    if (newGeometry.size() != oldGeometry.size())
        polish();
}

void PictureItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        polish();
}

} // namespace kestrova
