/*
 * Wraps zlib's one-shot deflate to compress a buffer held in memory, either with the gzip wrapper
 * or as a raw stream. Both use level 6, memLevel 8 and the default strategy.
 */
#include "core/bugreport/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace kestrova {
namespace {

// windowBits 15 + 16 writes the gzip wrapper, -15 no wrapper at all.
QByteArray deflateWith(const QByteArray &bytes, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib refused to start a deflate stream");
    // deflateBound plus 32 spare bytes lets a single Z_FINISH call finish the stream. Any result
    // other than Z_STREAM_END throws below.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto produced = static_cast<qsizetype>(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("zlib could not finish a deflate stream");
    // Cuts the buffer down to the bytes actually produced.
    out.truncate(produced);
    return out;
}

} // namespace

QByteArray gzipBytes(const QByteArray &bytes)
{
    return deflateWith(bytes, 15 + 16);
}

QByteArray rawDeflate(const QByteArray &bytes)
{
    return deflateWith(bytes, -15);
}

} // namespace kestrova
