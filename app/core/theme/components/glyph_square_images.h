#pragma once

#include "core/theme/components/rendered_image_cache.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace kestrova {

// What the picture of a glyph square depends on; sizes in logical pixels.
struct GlyphSquareKey {
    QString glyph;
    QRgb color = 0;
    QSize size;
    double iconSize = 0;
    double radius = 0;
    qreal devicePixelRatio = 1;

    bool operator==(const GlyphSquareKey &) const = default;
};

size_t qHash(const GlyphSquareKey &key, size_t seed = 0) noexcept;

// The pictures of glyph squares, shared by the whole program so that each
// look is drawn once. Used from the GUI thread only.
class GlyphSquareImages {
public:
    static GlyphSquareImages &shared();

    QImage image(const GlyphSquareKey &key) { return _images.image(key); }
    qsizetype count() const { return _images.count(); }

private:
    GlyphSquareImages();

    RenderedImageCache<GlyphSquareKey> _images;
};

} // namespace kestrova
