/*
 * Renders and caches box shadows. `renderShadow` paints the rounded shape, antialiased, into an
 * Alpha8 mask padded by three sigma. It blurs the mask with three box passes, each horizontal then
 * vertical, which together approximate a Gaussian. The blurred mask then cuts a fill of the key's
 * colour down to its alpha. The shared cache keys the images by every field of ShadowImageKey and
 * limits them to 16 MiB of pixels.
 */
#include "core/theme/components/shadow_image_cache.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrova {
namespace {

// Three box blurs approximate a Gaussian of the given sigma.
std::vector<int> boxSizes(double sigma)
{
    const int n = 3;
    // This is the ideal box width for n boxes. For sigma 2: sqrt(12 * 4 / 3 + 1) ≈ 4.12, so lower
    // becomes 3 and upper 5. Then m = 1.5, which rounds to 2, giving the sizes {3, 3, 5}.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    // Box widths must be odd so that each box is centred on a pixel.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4 * lower - 4);
    const int count = int(std::round(m));
    std::vector<int> sizes;
    for (int i = 0; i < n; ++i)
        sizes.push_back(i < count ? lower : upper);
    return sizes;
}

// A sliding sum costs the same per pixel whatever the radius. Pixels outside the line count as 0,
// so shadows fade out at the edges.
void boxBlurLine(const uchar *src, uchar *dst, int length, int stride, int radius)
{
    const double scale = 1.0 / (2 * radius + 1);
    int sum = 0;
    for (int i = -radius - 1; i < radius; ++i)
        sum += (i >= 0 && i < length) ? src[i * stride] : 0;
    for (int i = 0; i < length; ++i) {
        const int in = i + radius;
        const int out = i - radius - 1;
        sum += in < length ? src[in * stride] : 0;
        sum -= out >= 0 ? src[out * stride] : 0;
        // The division is always by the full window of 2r + 1, including near the edges.
        dst[i * stride] = uchar(std::lround(sum * scale));
    }
}

void blurAlpha(QImage &mask, double sigma)
{
    if (sigma <= 0)
        return;
    const int w = mask.width();
    const int h = mask.height();
    // The horizontal pass writes into scratch and the vertical pass writes back into the mask.
    // Scratch has the mask's format and width, so the mask's bytesPerLine is also its stride.
    QImage scratch(w, h, QImage::Format_Alpha8);
    for (int size : boxSizes(sigma)) {
        const int radius = (size - 1) / 2;
        for (int y = 0; y < h; ++y)
            boxBlurLine(mask.constScanLine(y), scratch.scanLine(y), w, 1, radius);
        for (int x = 0; x < w; ++x)
            boxBlurLine(scratch.constBits() + x, mask.bits() + x, h, int(mask.bytesPerLine()), radius);
    }
}

QImage renderShadow(const ShadowImageKey &key)
{
    // A sigma of 2 gives 6 pixels of padding on each side.
    const int pad = ShadowImageCache::padding(key.sigma);
    QImage mask(key.shape.width() + 2 * pad, key.shape.height() + 2 * pad, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(QPointF(pad, pad), QSizeF(key.shape)), key.radius, key.radius);
    }
    blurAlpha(mask, key.sigma);

    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(QColor::fromRgba(key.color));
    {
        QPainter p(&tinted);
        // DestinationIn keeps the colour fill scaled by the mask's alpha, which gives
        // premultiplied shadow pixels.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    // The image is drawn at its logical size on high-density screens.
    tinted.setDevicePixelRatio(key.devicePixelRatio);
    return tinted;
}

} // namespace

// The hash covers every field that the defaulted `==` compares.
size_t qHash(const ShadowImageKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.shape.width(), key.shape.height(), key.radius, key.sigma, key.color,
                      key.devicePixelRatio);
}

ShadowImageCache::ShadowImageCache() : _images(renderShadow, 16 * 1024 * 1024) {}

ShadowImageCache &ShadowImageCache::shared()
{
    // The cache is created on first use and lives until the program exits.
    static ShadowImageCache cache;
    return cache;
}

int ShadowImageCache::padding(double sigma)
{
    return int(std::ceil(3 * sigma));
}

} // namespace kestrova
