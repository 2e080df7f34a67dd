/*
 * Draws each glyph-square picture on demand and keeps it in one program-wide cache keyed by
 * everything that changes its pixels. The cache is created with render as its drawing function and
 * a limit of 4 * 1024 * 1024, and it calls render for any key it does not hold yet.
 */
#include "core/theme/components/glyph_square_images.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace kestrova {
namespace {

QImage render(const GlyphSquareKey &key)
{
    const qreal dpr = key.devicePixelRatio;
    // The backing image is in device pixels: a 40×40 key at ratio 2 gives 80×80, while the painter
    // below works in logical units because of the ratio set next.
    QImage image((QSizeF(key.size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF box(QPointF(0, 0), QSizeF(key.size));
    QColor tint = QColor::fromRgba(key.color);
    // The background keeps the glyph colour at 15 % of its own alpha: an opaque colour gives 0.15,
    // one at 0.5 gives 0.075.
    tint.setAlphaF(0.15f * tint.alphaF());
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(box, key.radius, key.radius);

    QFont font(QStringLiteral("Material Icons"));
    // The pixel size is rounded and at least 1, so an iconSize of 0 or 0.4 still makes a usable
    // font.
    font.setPixelSize(std::max(1, qRound(key.iconSize)));
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(key.color));
    painter.drawText(box, Qt::AlignCenter, key.glyph);
    return image;
}

} // namespace

// Hashes every field that operator== compares, so equal keys always hash alike.
size_t qHash(const GlyphSquareKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.glyph, key.color, key.size.width(), key.size.height(), key.iconSize, key.radius,
                      key.devicePixelRatio);
}

GlyphSquareImages::GlyphSquareImages() : _images(render, 4 * 1024 * 1024) {}

GlyphSquareImages &GlyphSquareImages::shared()
{
    static GlyphSquareImages images;
    return images;
}

} // namespace kestrova
