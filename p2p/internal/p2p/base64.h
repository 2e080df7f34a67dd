#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

// Standard base64 with padding.
std::string encodeBase64(std::span<const std::uint8_t> bytes);
// URL-safe base64 without padding.
std::string encodeBase64UrlNoPadding(std::span<const std::uint8_t> bytes);
// Strict standard base64 with padding; nullopt on any other text.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

} // namespace ksv
