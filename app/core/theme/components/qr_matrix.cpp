/*
 * Encodes bytes through libqrencode and copies its result into a QrMatrix that owns its modules.
 */
#include "core/theme/components/qr_matrix.h"

#include <qrencode.h>

#include <memory>

namespace kestrova {

std::optional<QrMatrix> QrMatrix::encode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // The unique_ptr frees libqrencode's result on every return path. Version 0 asks the library
    // for the smallest version that fits.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    // The library returns null when the data cannot be encoded, for example when it is too long.
    if (!code)
        return std::nullopt;
    const int size = code->width;
    // There is one module per cell, row by row, which is the `y * size + x` order that `dark`
    // reads.
    std::vector<bool> modules(std::size_t(size) * std::size_t(size));
    // The lowest bit of each of libqrencode's bytes tells a dark module.
    for (std::size_t i = 0; i < modules.size(); ++i)
        modules[i] = (code->data[i] & 1) != 0;
    return QrMatrix(size, std::move(modules));
}

} // namespace kestrova
