/*
 * Builds a segment's 12-byte nonce from the stream's 8-byte prefix and the segment index.
 */
#include "core/e2ee/sealed_stream_format.h"

#include <QtEndian>

#include <algorithm>

namespace kestrova::sealedStream {

std::array<unsigned char, 12> nonceOf(const Prefix &prefix, uint32_t index)
{
    std::array<unsigned char, 12> nonce{};
    std::copy(prefix.begin(), prefix.end(), nonce.begin());
    // The index fills bytes 8 to 11; for example, index 1 writes 00 00 00 01 there.
    qToBigEndian(index, nonce.data() + prefixLength);
    return nonce;
}

} // namespace kestrova::sealedStream
