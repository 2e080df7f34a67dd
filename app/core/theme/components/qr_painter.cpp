#include "core/theme/components/qr_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

constexpr int quietZone = 16;

QrPainter::QrPainter(QString text) : _text(std::move(text)), _matrix(QrMatrix::encode(_text.toUtf8())) {}

int QrPainter::moduleSize(qreal width) const
{
    if (!_matrix)
        return 0;
    // A symbol too large for whole modules inside the quiet zone keeps modules
    // of one pixel and gives up some of the quiet zone rather than vanish.
    return std::max(1, int(std::floor((width - 2 * quietZone) / _matrix->size())));
}

void QrPainter::paint(QPainter &painter, QSizeF size) const
{
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    if (!_matrix)
        return;
    const int module = moduleSize(size.width());
    const int side = module * _matrix->size();
    const qreal left = std::floor((size.width() - side) / 2);
    const qreal top = std::floor((size.height() - side) / 2);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < _matrix->size(); ++y) {
        for (int x = 0; x < _matrix->size(); ++x) {
            if (_matrix->dark(x, y))
                painter.drawRect(QRectF(left + x * module, top + y * module, module, module));
        }
    }
}

} // namespace kestrova
