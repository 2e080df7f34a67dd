/*
 * Wraps a QrPainter in a Qt Quick item. Setting a text rebuilds the painter, which encodes it
 * once. The item is then sized 200 by 200 when a code exists and 0 otherwise, and repainted.
 * `paint` only forwards to the painter.
 */
#include "core/theme/components/qr_code_view.h"

#include "platform/logging/bug_report_log.h"

namespace kestrova {

constexpr qreal viewSide = 200;

QrCodeView::QrCodeView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // Both are off so that the square module edges stay sharp.
    setAntialiasing(false);
    setSmooth(false);
}

void QrCodeView::setText(const QString &text)
{
    // The same text returns early, so nothing is re-encoded, signalled or repainted.
    if (text == _painter.text())
        return;
    _painter = QrPainter(text);
    // A non-empty text with no matrix could not be encoded. The log gives its UTF-8 length.
    if (!text.isEmpty() && !_painter.matrix()) {
        bugReportLog(QStringLiteral("theme"), LogLevel::warn,
                     QStringLiteral("A text of %1 bytes is too long for a QR code").arg(text.toUtf8().size()));
    }
    // Without a code the item takes no space in a layout.
    const qreal side = _painter.matrix() ? viewSide : 0;
    setImplicitSize(side, side);
    emit textChanged();
    update();
}

void QrCodeView::paint(QPainter *painter)
{
    if (_painter.matrix())
        _painter.paint(*painter, size());
}

} // namespace kestrova
