#pragma once

#include "core/theme/components/qr_painter.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// A claim code as a QR image: 200 x 200 for a text, nothing (no size) for an
// empty one. The text is encoded as UTF-8 in byte mode at level M; the code is
// built and painted again only when the text changes. (Every Qt Quick item
// already has a `data` property, so the text is `text`.)
class QrCodeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The symbol's version (1 to 40), 0 when there is no code to show.
    Q_PROPERTY(int version READ version NOTIFY textChanged)

public:
    explicit QrCodeView(QQuickItem *parent = nullptr);

    QString text() const { return _painter.text(); }
    void setText(const QString &text);
    int version() const { return _painter.matrix() ? _painter.matrix()->version() : 0; }

    void paint(QPainter *painter) override;

signals:
    void textChanged();

private:
    QrPainter _painter;
};

} // namespace kestrova
