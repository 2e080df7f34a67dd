#include "core/theme/components/picture_decoder.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace kestrova {

QCoro::Task<QImage> PictureDecoder::decode(QByteArray bytes)
{
    // Named, not a temporary of the co_await expression (GCC 12 misplaces those).
    QFuture<QImage> decoding = QtConcurrent::run(&PictureDecoder::decodeNow, std::move(bytes));
    const QImage image = co_await std::move(decoding);
    co_return image;
}

QImage PictureDecoder::decodeNow(const QByteArray &bytes)
{
    // Formats that cannot decode scaled down still meet this limit; set here
    // rather than taken from the environment, which could lift it.
    static const bool limited = [] {
        QImageReader::setAllocationLimit(allocationLimitMb);
        return true;
    }();
    Q_UNUSED(limited);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    const double pixels = double(size.width()) * double(size.height());
    if (pixels > double(maxPixels)) {
        const double scale = std::sqrt(double(maxPixels) / pixels);
        reader.setScaledSize(QSize(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale))));
    }
    return reader.read();
}

} // namespace kestrova
