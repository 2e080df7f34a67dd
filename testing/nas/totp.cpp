/*
 * Makes and checks six-digit time-based codes: the base32 secret is decoded once into the HMAC
 * key, codeAt hashes the 30-second step count of a time, and accepts compares a code against the
 * previous, current and next step.
 */
#include "nas/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace kestrova::testing {
namespace {

constexpr std::int64_t stepSeconds = 30;

// Each alphabet character adds 5 bits, and a byte is emitted whenever 8 or more are buffered;
// fewer than 8 bits left at the end are dropped. Padding and spaces are skipped, and letters of
// either case are accepted.
std::string decodeBase32(const std::string &text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=' || c == ' ')
            continue;
        const auto value = alphabet.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (value == std::string::npos)
            throw std::invalid_argument("not a base32 secret");
        buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return bytes;
}

} // namespace

Totp::Totp(const std::string &base32Secret) : _key(decodeBase32(base32Secret))
{
}

std::string Totp::codeAt(std::int64_t unixSeconds) const
{
    // E.g. 59 s gives step 1 and 60 s gives step 2; the count is then written big-endian into 8
    // bytes.
    std::uint64_t counter = static_cast<std::uint64_t>(unixSeconds / stepSeconds);
    std::array<unsigned char, 8> message{};
    for (int i = 7; i >= 0; --i, counter >>= 8)
        message[static_cast<std::size_t>(i)] = static_cast<unsigned char>(counter & 0xff);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha1(), _key.data(), static_cast<int>(_key.size()), message.data(), message.size(), digest.data(), &length);
    // Dynamic truncation: the low nibble of the last digest byte picks 4 bytes, the top bit is
    // cleared to give a 31-bit number, and its last six decimal digits are kept with leading
    // zeros.
    const unsigned offset = digest[length - 1] & 0x0f;
    const std::uint32_t binary = (static_cast<std::uint32_t>(digest[offset] & 0x7f) << 24)
                                 | (static_cast<std::uint32_t>(digest[offset + 1]) << 16)
                                 | (static_cast<std::uint32_t>(digest[offset + 2]) << 8) | digest[offset + 3];
    char code[7];
    std::snprintf(code, sizeof code, "%06u", binary % 1000000);
    return code;
}

bool Totp::accepts(const std::string &code, std::int64_t unixSeconds) const
{
    for (const std::int64_t step : {-stepSeconds, std::int64_t{0}, stepSeconds})
        if (codeAt(unixSeconds + step) == code)
            return true;
    return false;
}

} // namespace kestrova::testing
