#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ksv::testing {

// Standard base64 for the fakes, straight from libsodium.
std::string toBase64(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> fromBase64(const std::string &text);

} // namespace ksv::testing
