#pragma once

#include "core/theme/components/rendered_image_cache.h"

#include <QColor>
#include <QHashFunctions>
#include <QImage>
#include <QSize>

namespace kestrova {

// What a blurred shadow image depends on, in device pixels.
struct ShadowImageKey {
    QSize shape;        // the rounded box that casts the shadow
    double radius = 0;  // its corner radius
    double sigma = 0;   // the Gaussian sigma of the blur
    QRgb color = 0;
    qreal devicePixelRatio = 1;

    bool operator==(const ShadowImageKey &) const = default;
};

size_t qHash(const ShadowImageKey &key, size_t seed = 0) noexcept;

// Blurred, tinted shadow images shared by every box shadow of the program, so
// that a shadow is blurred once per shape, radius, blur and colour rather than
// at every paint. Used from the GUI thread only.
class ShadowImageCache {
public:
    static ShadowImageCache &shared();

    // The shadow of the key's shape: the shape, `padding(sigma)` wider on every
    // side, blurred and tinted. Blurs only when the image is not cached.
    QImage image(const ShadowImageKey &key) { return _images.image(key); }
    qsizetype count() const { return _images.count(); }

    // How far a blur of this sigma reaches beyond the shape.
    static int padding(double sigma);

private:
    ShadowImageCache();

    RenderedImageCache<ShadowImageKey> _images;
};

} // namespace kestrova
