#include "core/theme/components/box_shadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrova {
namespace {

// Three box blurs approximate a Gaussian of the given sigma.
std::vector<int> boxSizes(double sigma)
{
    const int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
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
        dst[i * stride] = uchar(std::lround(sum * scale));
    }
}

void blurAlpha(QImage &mask, double sigma)
{
    if (sigma <= 0)
        return;
    const int w = mask.width();
    const int h = mask.height();
    QImage scratch(w, h, QImage::Format_Alpha8);
    for (int size : boxSizes(sigma)) {
        const int radius = (size - 1) / 2;
        for (int y = 0; y < h; ++y)
            boxBlurLine(mask.constScanLine(y), scratch.scanLine(y), w, 1, radius);
        for (int x = 0; x < w; ++x)
            boxBlurLine(scratch.constBits() + x, mask.bits() + x, h, int(mask.bytesPerLine()), radius);
    }
}

} // namespace

BoxShadow::BoxShadow(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BoxShadow::setShadows(const QVariantList &shadows)
{
    if (shadows == _shadows)
        return;
    _shadows = shadows;
    qreal extent = 0;
    for (const QVariant &entry : _shadows) {
        const QVariantMap s = entry.toMap();
        const double reach = std::ceil(3 * sigmaOf(s.value(QStringLiteral("blur")).toDouble())) +
                             s.value(QStringLiteral("spread")).toDouble() +
                             std::max(std::abs(s.value(QStringLiteral("x")).toDouble()),
                                      std::abs(s.value(QStringLiteral("y")).toDouble()));
        extent = std::max(extent, qreal(reach));
    }
    _extent = extent;
    emit shadowsChanged();
    update();
}

void BoxShadow::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _radius))
        return;
    _radius = radius;
    emit radiusChanged();
    update();
}

void BoxShadow::paint(QPainter *painter)
{
    const QRectF box(_extent, _extent, width() - 2 * _extent, height() - 2 * _extent);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    for (const QVariant &entry : _shadows) {
        const QVariantMap s = entry.toMap();
        const QColor color = s.value(QStringLiteral("color")).value<QColor>();
        if (color.alpha() == 0)
            continue;
        const double sigma = sigmaOf(s.value(QStringLiteral("blur")).toDouble());
        const double spread = s.value(QStringLiteral("spread")).toDouble();
        const QPointF offset(s.value(QStringLiteral("x")).toDouble(), s.value(QStringLiteral("y")).toDouble());
        const QRectF shape = box.adjusted(-spread, -spread, spread, spread);
        const int pad = int(std::ceil(3 * sigma));

        QImage mask(int(std::ceil((shape.width() + 2 * pad) * dpr)), int(std::ceil((shape.height() + 2 * pad) * dpr)),
                    QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            const qreal r = std::min({_radius + spread, shape.width() / 2, shape.height() / 2});
            p.drawRoundedRect(QRectF(pad, pad, shape.width(), shape.height()), r, r);
        }
        blurAlpha(mask, sigma * dpr);

        QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(color);
        {
            QPainter p(&tinted);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        tinted.setDevicePixelRatio(dpr);
        painter->drawImage(shape.topLeft() + offset - QPointF(pad, pad), tinted);
    }
}

} // namespace kestrova
