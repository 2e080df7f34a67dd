#pragma once

#include "internal/p2p/error.h"

#include <cstdint>
#include <span>
#include <string>

namespace ksv {

// Fills `bytes` from the operating system's secure random source; false when
// it cannot (never aborts).
bool fillSecureRandom(std::span<std::uint8_t> bytes);

// 16 secure random bytes in URL-safe base64 without padding: 22 characters.
// Signalling session ids, nonces, path tokens and handoff keys are these.
Result<std::string> randomToken();

} // namespace ksv
