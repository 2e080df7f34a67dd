#pragma once

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrova {

// The square of a studio's mark over a picture fitted whole and centred into
// `box`: 0.22 of the picture's shorter drawn side, standing 0.04 of it inside
// the picture's bottom-right corner. None without a picture size.
std::optional<QRectF> studioMarkSquare(QSizeF box, QSizeF picture);

// The same for QML, recomputed when the box or the picture size changes.
class StudioMarkPlacement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF box READ box WRITE setBox NOTIFY changed)
    Q_PROPERTY(QSizeF pictureSize READ pictureSize WRITE setPictureSize NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(QRectF square READ square NOTIFY changed)

public:
    using QObject::QObject;

    QSizeF box() const { return _box; }
    void setBox(QSizeF box);
    QSizeF pictureSize() const { return _picture; }
    void setPictureSize(QSizeF size);
    bool valid() const { return studioMarkSquare(_box, _picture).has_value(); }
    QRectF square() const { return studioMarkSquare(_box, _picture).value_or(QRectF()); }

signals:
    void changed();

private:
    QSizeF _box;
    QSizeF _picture;
};

} // namespace kestrova
