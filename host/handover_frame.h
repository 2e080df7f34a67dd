#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrova::host {

// One hand-over over the local socket: an 8-byte header (the tag, then the
// payload's length, both big-endian 32-bit), the payload, and a one-byte
// answer from the running instance.
struct HandoverFrameHeader {
    static constexpr std::size_t size = 8;

    std::uint32_t tag = 0;
    std::uint32_t length = 0;

    std::array<char, size> encode() const;
    static HandoverFrameHeader decode(const char *bytes);
};

enum class HandoverAnswer : char { refused = 0, accepted = 1 };

// The whole frame of a payload.
std::string encodeHandoverFrame(const std::string &payload);

} // namespace kestrova::host
