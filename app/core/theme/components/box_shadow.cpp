/*
 * Turns a list of box shadows into scene-graph image nodes. setShadows computes extent, the
 * farthest any shadow reaches past the box, and both setters schedule a polish. updatePolish
 * builds one Layer per visible shadow from the shared cache, and it flags the layers and requests
 * an update only when they differ from the previous set. updatePaintNode rebuilds the whole node
 * tree from _layers when they are flagged, and otherwise keeps the old node.
 */
#include "core/theme/components/box_shadow.h"

#include "core/theme/components/shadow_image_cache.h"

#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>

namespace kestrova {

BoxShadow::BoxShadow(QQuickItem *parent) : PictureItem(parent) {}

void BoxShadow::setShadows(const QVariantList &shadows)
{
    if (shadows == _shadows)
        return;
    _shadows = shadows;
    qreal extent = 0;
    for (const QVariant &entry : _shadows) {
        const QVariantMap s = entry.toMap();
        // The reach is three sigmas of blur rounded up, plus the spread, plus the larger offset:
        // blur 10 gives sigma 6.27 and ceil(18.8) = 19, so with spread 2 and offset (0, 4) the
        // reach is 25.
        const double reach = std::ceil(3 * sigmaOf(s.value(QStringLiteral("blur")).toDouble())) +
                             s.value(QStringLiteral("spread")).toDouble() +
                             std::max(std::abs(s.value(QStringLiteral("x")).toDouble()),
                                      std::abs(s.value(QStringLiteral("y")).toDouble()));
        extent = std::max(extent, qreal(reach));
    }
    _extent = extent;
    emit shadowsChanged();
    polish();
}

void BoxShadow::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _radius))
        return;
    _radius = radius;
    emit radiusChanged();
    polish();
}

void BoxShadow::updatePolish()
{
    std::vector<Layer> layers;
    // The box is the item minus extent on each side; when the item is no larger than twice the
    // extent, no layer is built.
    const QRectF box(_extent, _extent, width() - 2 * _extent, height() - 2 * _extent);
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    for (const QVariant &entry : _shadows) {
        if (box.width() <= 0 || box.height() <= 0)
            break;
        const QVariantMap s = entry.toMap();
        const QColor color = s.value(QStringLiteral("color")).value<QColor>();
        // A fully transparent shadow adds no layer.
        if (color.alpha() == 0)
            continue;
        const double spread = s.value(QStringLiteral("spread")).toDouble();
        const QPointF offset(s.value(QStringLiteral("x")).toDouble(), s.value(QStringLiteral("y")).toDouble());
        const QRectF shape = box.adjusted(-spread, -spread, spread, spread);
        // The radius grows with the spread and is capped at half of the shape's smaller side.
        const qreal radius = std::min({_radius + spread, shape.width() / 2, shape.height() / 2});
        // The key is in device pixels, so a high-DPI window gets a sharper image; pad converts the
        // image's blur margin back to item units.
        const ShadowImageKey key{(shape.size() * dpr).toSize(), radius * dpr,
                                 sigmaOf(s.value(QStringLiteral("blur")).toDouble()) * dpr, color.rgba(), dpr};
        const qreal pad = ShadowImageCache::padding(key.sigma) / dpr;
        layers.push_back({ShadowImageCache::shared().image(key),
                          shape.translated(offset).adjusted(-pad, -pad, pad, pad)});
    }
    const auto same = [](const Layer &a, const Layer &b) {
        return a.image.cacheKey() == b.image.cacheKey() && a.rect == b.rect;
    };
    // Comparing image cache keys and rectangles skips a repaint when a polish yields the same
    // layers.
    if (std::equal(layers.begin(), layers.end(), _layers.begin(), _layers.end(), same))
        return;
    _layers = std::move(layers);
    _layersChanged = true;
    update();
}

QSGNode *BoxShadow::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // A node the scene graph dropped (a hidden window) is built again.
    if (oldNode && !_layersChanged)
        return oldNode;
    _layersChanged = false;
    // Every node is rebuilt; with setOwnsTexture, each node frees its texture when the tree is
    // deleted.
    delete oldNode;
    if (_layers.empty())
        return nullptr;
    auto *root = new QSGNode;
    for (const Layer &layer : _layers) {
        QSGImageNode *node = window()->createImageNode();
        node->setTexture(window()->createTextureFromImage(layer.image));
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        node->setRect(layer.rect);
        root->appendChildNode(node);
    }
    return root;
}

} // namespace kestrova
