#pragma once

#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// A rounded box filled with a linear gradient that runs from its top-left to
// its bottom-right corner, `colors` at the positions `stops` (0..1).
class DiagonalGradient : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY changed)
    Q_PROPERTY(QVariantList stops READ stops WRITE setStops NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)

public:
    explicit DiagonalGradient(QQuickItem *parent = nullptr);

    QVariantList colors() const { return _colors; }
    void setColors(const QVariantList &colors);
    QVariantList stops() const { return _stops; }
    void setStops(const QVariantList &stops);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    QVariantList _colors;
    QVariantList _stops;
    qreal _radius = 0;
};

} // namespace kestrova
