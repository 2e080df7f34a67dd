#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>

namespace kestrova {

// Decodes pictures off the UI thread. A picture whose header promises more
// pixels than `maxPixels` is decoded scaled down to that many, and no image
// reader of the process allocates more than `allocationLimitMb` for one
// picture, so a hostile file cannot claim an arbitrary amount of memory.
class PictureDecoder {
public:
    static constexpr qint64 maxPixels = 32'000'000;
    static constexpr int allocationLimitMb = 256;

    // A null image when the bytes are no picture this build can read.
    static QCoro::Task<QImage> decode(QByteArray bytes);
    // The same, on the calling thread.
    static QImage decodeNow(const QByteArray &bytes);
};

} // namespace kestrova
