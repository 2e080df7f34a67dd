#pragma once

#include <QByteArray>

namespace kestrova {

// One gzip stream (RFC 1952) of `bytes`, deflate level 6.
QByteArray gzipBytes(const QByteArray &bytes);
// A raw deflate stream (RFC 1951, no header or trailer), level 6.
QByteArray rawDeflate(const QByteArray &bytes);

} // namespace kestrova
