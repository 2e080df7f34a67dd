/*
 * Draws a glyph inside a rounded, coloured square as one cached picture. Each setter ignores equal
 * values and only asks for a polish. updatePolish fetches the picture from the shared
 * GlyphSquareImages cache for the current size and pixel ratio, and marks it changed only when the
 * cached image differs. updatePaintNode then builds a fresh texture node, or keeps the old one
 * when nothing changed.
 */
#include "core/theme/components/glyph_square.h"

#include "core/theme/components/glyph_square_images.h"

#include <QQuickWindow>
#include <QSGImageNode>

namespace kestrova {

GlyphSquare::GlyphSquare(QQuickItem *parent) : PictureItem(parent) {}

void GlyphSquare::setGlyph(const QString &glyph)
{
    if (glyph == _glyph)
        return;
    _glyph = glyph;
    emit glyphChanged();
    polish();
}

void GlyphSquare::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    emit colorChanged();
    polish();
}

void GlyphSquare::setIconSize(qreal size)
{
    if (qFuzzyCompare(size, _iconSize))
        return;
    _iconSize = size;
    emit iconSizeChanged();
    polish();
}

void GlyphSquare::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _radius))
        return;
    _radius = radius;
    emit radiusChanged();
    polish();
}

void GlyphSquare::updatePolish()
{
    // The item size is rounded to whole pixels; a zero or negative size leaves the image null, and
    // no node is drawn.
    const QSize size = QSizeF(width(), height()).toSize();
    QImage image;
    if (!size.isEmpty()) {
        // Without a window the ratio 1.0 is used, so the picture is made at logical size.
        const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        image = GlyphSquareImages::shared().image({_glyph, _color.rgba(), size, _iconSize, _radius, dpr});
    }
    // Equal cache keys mean the same cached image, so the node is not rebuilt and no repaint is
    // requested.
    if (image.cacheKey() == _image.cacheKey())
        return;
    _image = std::move(image);
    // The flag tells updatePaintNode to replace its node; it is cleared there once the new node is
    // built.
    _imageChanged = true;
    update();
}

QSGNode *GlyphSquare::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // A node the scene graph dropped (a hidden window) is built again.
    if (oldNode && !_imageChanged)
        return oldNode;
    _imageChanged = false;
    // The old node is deleted before anything else, so a null image leaves nothing drawn.
    delete oldNode;
    if (_image.isNull())
        return nullptr;
    QSGImageNode *node = window()->createImageNode();
    // Small pictures go into the shared atlas, so the rows of a list draw in one batch.
    node->setTexture(window()->createTextureFromImage(_image, QQuickWindow::TextureCanUseAtlas));
    // The node deletes the texture along with itself, so replacing the node frees the old texture.
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    // The rect uses the image's size in logical units, so a picture made at a pixel ratio of 2
    // fills the item at its own size.
    node->setRect(QRectF(QPointF(0, 0), _image.deviceIndependentSize()));
    return node;
}

} // namespace kestrova
