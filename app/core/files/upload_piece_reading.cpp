/*
 * Reads one upload piece into a caller's buffer in 256 KiB slices and hashes each slice right
 * after it is read.
 */
#include "core/files/upload_piece_reading.h"

#include "core/utils/sha256_hasher.h"

#include <algorithm>

namespace kestrova {

std::optional<QByteArray> readAndHashPiece(const UploadSource::ReadIntoFunction &read, qint64 start, std::span<char> into)
{
    constexpr qint64 sliceBytes = 256 * 1024;
    Sha256Hasher piece;
    char *const data = into.data();
    const auto size = qint64(into.size());
    for (qint64 at = 0; at < size; at += sliceBytes) {
        const qint64 length = std::min(sliceBytes, size - at);
        // A short read stops at once, leaving the buffer partly filled and giving no hash.
        if (read(start + at, data + at, length) != length)
            return std::nullopt;
        piece.add(QByteArrayView(data + at, length));
    }
    return piece.finishHex();
}

} // namespace kestrova
