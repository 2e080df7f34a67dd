#pragma once

#include "core/theme/components/picture_item.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// A Material icon glyph in `color`, centred at `iconSize` on a square of the
// item's size rounded by `radius` and tinted with the same colour at 15 %.
// It is shown as one picture, drawn once per look and shared by every square
// of that look, so that a list of them draws a picture a row instead of a
// rounded box and a line of text.
class GlyphSquare : public PictureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph NOTIFY glyphChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal iconSize READ iconSize WRITE setIconSize NOTIFY iconSizeChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit GlyphSquare(QQuickItem *parent = nullptr);

    QString glyph() const { return _glyph; }
    void setGlyph(const QString &glyph);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    qreal iconSize() const { return _iconSize; }
    void setIconSize(qreal size);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);

    // The picture currently shown (null before the first polish).
    QImage image() const { return _image; }

signals:
    void glyphChanged();
    void colorChanged();
    void iconSizeChanged();
    void radiusChanged();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;

private:
    QString _glyph;
    QColor _color;
    qreal _iconSize = 24;
    qreal _radius = 0;
    QImage _image;
    bool _imageChanged = false;
};

} // namespace kestrova
