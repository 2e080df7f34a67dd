/*
 * Shrinks a screenshot to a JPEG within the byte limit by trying encodings from largest to
 * smallest: quality drops first, then the image size.
 */
#include "core/bugreport/screenshot_encoder.h"

#include <QBuffer>

#include <algorithm>

namespace kestrova {
namespace {

constexpr qsizetype screenshotByteLimit = 256000;

QImage fitted(const QImage &image, int side)
{
    // An image already within the side is used as it is and never enlarged.
    if (std::max(image.width(), image.height()) <= side)
        return image;
    return image.height() > image.width() ? image.scaledToHeight(side, Qt::SmoothTransformation)
                                          : image.scaledToWidth(side, Qt::SmoothTransformation);
}

QByteArray jpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", quality);
    return bytes;
}

} // namespace

QByteArray encodeScreenshot(const QImage &image)
{
    int side = 1280;
    int quality = 80;
    for (;;) {
        const QByteArray bytes = jpeg(fitted(image, side), quality);
        // Quality 20 at side 160 is the last attempt, and its bytes are returned even when still
        // over the limit.
        if (bytes.size() <= screenshotByteLimit || (quality <= 20 && side <= 160))
            return bytes;
        if (quality <= 20)
            side = std::max(160, side * 3 / 4);
        else
            quality -= 10;
    }
}

} // namespace kestrova
