#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// The containment mask of a small button: it accepts any point inside the
// button's box grown symmetrically to at least `minimumSize` square, so a tap
// just beside a small button presses it. Larger buttons keep their own box.
class TapAreaMask : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(qreal minimumSize READ minimumSize WRITE setMinimumSize NOTIFY minimumSizeChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    using QObject::QObject;

    QQuickItem *target() const { return _target; }
    void setTarget(QQuickItem *target);
    qreal minimumSize() const { return _minimumSize; }
    void setMinimumSize(qreal size);
    // An inactive mask accepts no point at all.
    bool active() const { return _active; }
    void setActive(bool active);

    Q_INVOKABLE bool contains(const QPointF &point) const;

    // The accepted area of a box of the given size, in the box's coordinates.
    static QRectF area(QSizeF size, qreal minimumSize);

signals:
    void targetChanged();
    void minimumSizeChanged();
    void activeChanged();

private:
    QPointer<QQuickItem> _target;
    qreal _minimumSize = 44;
    bool _active = true;
};

} // namespace kestrova
