#pragma once

// The files one start of the program hands to the running instance: UTF-8
// paths, each followed by one NUL byte, at most handoverPayloadLimit bytes in
// all. Plain C++: the Windows host builds the same code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::host {

// "KSOP", the first letter in the most significant byte.
inline constexpr std::uint32_t handoverTag = 0x4B534F50;
inline constexpr std::size_t handoverPayloadLimit = 1048576;

// The paths in order, up to the first one that would push the payload over
// the limit: that one and every later one are left out.
std::string buildHandoverPayload(const std::vector<std::string> &paths);

// The paths of a payload: every non-empty piece ended by a NUL that is valid
// UTF-8. Empty and invalid pieces are skipped, bytes after the last NUL ignored.
std::vector<std::string> parseHandoverPayload(std::string_view payload);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isStrictUtf8(std::string_view text);

} // namespace kestrova::host
