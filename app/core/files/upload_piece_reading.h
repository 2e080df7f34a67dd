#pragma once

#include "core/files/upload_source.h"

#include <QByteArray>

#include <optional>
#include <span>

namespace kestrova {

// Fills `into` from the content at `start` with `read`, slice by slice, and
// hashes each slice while it is still in the cache (a worker's job). Gives
// the lowercase hex SHA-256 of `into`; none when the content ends before
// `into` is full. Throws what `read` throws.
std::optional<QByteArray> readAndHashPiece(const UploadSource::ReadIntoFunction &read, qint64 start, std::span<char> into);

} // namespace kestrova
