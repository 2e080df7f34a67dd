#pragma once

#include "internal/p2p/error.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ksv {

inline constexpr std::string_view pinPrefix = "sha256/";

// "sha256/" + standard base64 of the SHA-256 of the certificate's DER
// SubjectPublicKeyInfo (51 characters); "parse certificate: ..." when the
// DER is not a certificate.
Result<std::string> spkiFingerprintRaw(std::span<const std::uint8_t> certificateDer);

// The peer's certificates as presented, leaf first.
using PeerCertificates = std::vector<std::span<const std::uint8_t>>;
using PinVerifier = std::function<Result<void>(const PeerCertificates &)>;

// Accepts exactly the peers whose leaf key has `expectedPin`; chain, names
// and dates are not looked at (the NAS's certificate is self-signed).
PinVerifier pinVerifier(std::string expectedPin);

} // namespace ksv
