#pragma once

#include "core/theme/components/picture_item.h"

#include <QImage>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace kestrova {

// Draws a list of box shadows (colour, x, y, blur, spread, as ThemeContext's
// shadow tokens give them) for a rounded box. The item extends `extent` beyond
// the box on every side, so a control places it with negative margins of
// `extent` around its own box. Each shadow is a texture on the scene graph,
// taken from the shared cache of blurred shadows.
class BoxShadow : public PictureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList shadows READ shadows WRITE setShadows NOTIFY shadowsChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(qreal extent READ extent NOTIFY shadowsChanged)

public:
    explicit BoxShadow(QQuickItem *parent = nullptr);

    QVariantList shadows() const { return _shadows; }
    void setShadows(const QVariantList &shadows);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    qreal extent() const { return _extent; }

    // The Gaussian sigma of a blur radius.
    static double sigmaOf(double blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }

signals:
    void shadowsChanged();
    void radiusChanged();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;

private:
    // One shadow of the list: its image and where it lies in the item.
    struct Layer {
        QImage image;
        QRectF rect;
    };

    std::vector<Layer> _layers;
    bool _layersChanged = false;
    QVariantList _shadows;
    qreal _radius = 0;
    qreal _extent = 0;
};

} // namespace kestrova
