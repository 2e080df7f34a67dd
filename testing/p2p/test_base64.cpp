/*
 * Wraps libsodium's standard padded base64 in both directions for the test fakes.
 */
#include "p2p/test_base64.h"

#include <sodium.h>

namespace ksv::testing {

std::string toBase64(std::span<const std::uint8_t> bytes)
{
    // The length libsodium reports counts the terminating NUL, which pop_back removes afterwards.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
}

std::optional<std::vector<std::uint8_t>> fromBase64(const std::string &text)
{
    // Decoded data is never longer than its text, so text.size() bytes are enough; text that
    // libsodium rejects gives nullopt.
    std::vector<std::uint8_t> bytes(text.size());
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::nullopt;
    // Trims the buffer to the bytes actually decoded.
    bytes.resize(length);
    return bytes;
}

} // namespace ksv::testing
