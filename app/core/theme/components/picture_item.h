#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// An item that draws pictures worked out in `updatePolish` for its size and
// its window's pixel ratio: it polishes again whenever either changes.
class PictureItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit PictureItem(QQuickItem *parent = nullptr);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
};

} // namespace kestrova
