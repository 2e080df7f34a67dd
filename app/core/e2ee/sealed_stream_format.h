#pragma once

#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <functional>

namespace kestrova {

// The sealed form of a file's content: a 9-byte header (version 0x01 and an
// 8-byte random stream prefix), then frames of a 32-bit big-endian length L
// and an AES-256-GCM segment with its tag. Every plaintext segment holds
// 1 MiB but the last, which holds 0 to 1 MiB - 1 bytes and is always there.
// Segment i's nonce is the prefix followed by i (32-bit big-endian); its
// associated data is one byte, 0x01 for the last segment and 0x00 otherwise.
namespace sealedStream {
inline constexpr char version = 0x01;
inline constexpr qsizetype prefixLength = 8;
inline constexpr qsizetype headerLength = 1 + prefixLength;
inline constexpr qsizetype lengthFieldLength = 4;
inline constexpr qsizetype segmentSize = 1024 * 1024;
inline constexpr qsizetype tagLength = 16;
inline constexpr qsizetype maxFrameLength = segmentSize + tagLength;

using Prefix = std::array<unsigned char, prefixLength>;
std::array<unsigned char, 12> nonceOf(const Prefix &prefix, uint32_t index);
} // namespace sealedStream

// Receives the chunks a stream writer or reader produces. A chunk is valid
// only during the call; throwing from it stops the stream.
using ByteChunkSink = std::function<void(QByteArrayView chunk)>;

} // namespace kestrova
