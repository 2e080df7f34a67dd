#pragma once

#include "core/theme/components/qr_matrix.h"

#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace kestrova {

// Paints the QR code of a text: the whole area white, the code centred in
// black square modules of a whole number of pixels, with at least 16 pixels of
// quiet zone on every side where the area allows it. The matrix is built once,
// with the painter.
class QrPainter {
public:
    QrPainter() = default;
    explicit QrPainter(QString text);

    const QString &text() const { return _text; }
    const std::optional<QrMatrix> &matrix() const { return _matrix; }

    // The side of one module in an area of the given width.
    int moduleSize(qreal width) const;
    void paint(QPainter &painter, QSizeF size) const;

private:
    QString _text;
    std::optional<QrMatrix> _matrix;
};

} // namespace kestrova
