#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova::testing {

// RFC 6238 time-based one-time codes (HMAC-SHA1, 30 s steps, 6 digits), as an
// authenticator app makes them from a base32 secret.
class Totp {
public:
    // Throws std::invalid_argument when the secret is not base32.
    explicit Totp(const std::string &base32Secret);

    std::string codeAt(std::int64_t unixSeconds) const;
    // Whether `code` is the code of `unixSeconds` or of the step before or
    // after it (clocks of phone and NAS drift a little).
    bool accepts(const std::string &code, std::int64_t unixSeconds) const;

private:
    std::string _key;
};

} // namespace kestrova::testing
