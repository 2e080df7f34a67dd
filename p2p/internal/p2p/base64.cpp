/*
 * Wraps libsodium's base64 routines for the standard padded alphabet and the URL-safe unpadded
 * one, with a strict decoder for the standard form.
 */
#include "internal/p2p/base64.h"

#include <sodium.h>

namespace ksv {
namespace {

std::string encode(std::span<const std::uint8_t> bytes, int variant)
{
    // sodium_base64_encoded_len counts the terminating NUL, so the string is sized one past the
    // text and trimmed afterwards.
    std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    text.resize(text.size() - 1); // the terminating NUL
    return text;
}

} // namespace

std::string encodeBase64(std::span<const std::uint8_t> bytes)
{
    return encode(bytes, sodium_base64_VARIANT_ORIGINAL);
}

std::string encodeBase64UrlNoPadding(std::span<const std::uint8_t> bytes)
{
    return encode(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text)
{
    // An upper bound on the decoded size; e.g. 8 characters give room for 9 bytes, of which at
    // most 6 are used.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char *end = nullptr;
    // Fails unless decoding consumed every character; no characters are passed as ignorable, so
    // whitespace or a stray character rejects the text.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

} // namespace ksv
