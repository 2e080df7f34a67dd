/*
 * Writes and reads the hand-over frame header as two big-endian 32-bit words, the tag first and
 * then the payload's length.
 */
#include "handover_frame.h"

#include "handover_payload.h"

namespace kestrova::host {
namespace {

void putBigEndian32(char *out, std::uint32_t value)
{
    // Most significant byte first: a length of 5 becomes the bytes 00 00 00 05.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

std::uint32_t bigEndian32At(const char *in)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(in[i]);
    return value;
}

} // namespace

std::array<char, HandoverFrameHeader::size> HandoverFrameHeader::encode() const
{
    std::array<char, size> bytes{};
    putBigEndian32(bytes.data(), tag);
    putBigEndian32(bytes.data() + 4, length);
    return bytes;
}

HandoverFrameHeader HandoverFrameHeader::decode(const char *bytes)
{
    return {bigEndian32At(bytes), bigEndian32At(bytes + 4)};
}

std::string encodeHandoverFrame(const std::string &payload)
{
    // The size is cast to 32 bits; payloads from buildHandoverPayload stay within
    // handoverPayloadLimit, well below that range.
    const auto header = HandoverFrameHeader{handoverTag, static_cast<std::uint32_t>(payload.size())}.encode();
    return std::string(header.data(), header.size()) + payload;
}

} // namespace kestrova::host
