/*
 * Computes a pin as "sha256/" plus base64 of the SHA-256 of a certificate's DER
 * SubjectPublicKeyInfo. It also builds a verifier closure that compares the peer's leaf
 * certificate with an expected pin. Parse failures carry OpenSSL's queued reason text.
 */
#include "internal/p2p/certificate_pin.h"

#include "internal/p2p/base64.h"

#include <openssl/err.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <array>
#include <memory>

namespace ksv {
namespace {

std::string openSslReason()
{
    // Takes the oldest queued error and clears the rest, so a stale entry does not appear in a
    // later failure's reason.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "malformed certificate";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace

Result<std::string> spkiFingerprintRaw(std::span<const std::uint8_t> certificateDer)
{
    const unsigned char *cursor = certificateDer.data();
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(
        d2i_X509(nullptr, &cursor, static_cast<long>(certificateDer.size())), X509_free);
    if (!certificate)
        return Error(ErrorKind::other, "parse certificate: " + openSslReason());
    // The cursor must land exactly on the end; bytes after the certificate fail the parse rather
    // than being ignored.
    if (cursor != certificateDer.data() + certificateDer.size())
        return Error(ErrorKind::other, "parse certificate: trailing data");

    // The key as the certificate carries it, byte for byte.
    unsigned char *spki = nullptr;
    // Given a null output pointer, i2d allocates the buffer itself; OPENSSL_free releases it once
    // the digest is taken.
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), &spki);
    if (length <= 0)
        return Error(ErrorKind::other, "parse certificate: " + openSslReason());
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(spki, static_cast<std::size_t>(length), digest.data());
    OPENSSL_free(spki);
    // The 32-byte digest encodes to 44 base64 characters, 51 with the 7-character prefix.
    return std::string(pinPrefix) + encodeBase64(digest);
}

PinVerifier pinVerifier(std::string expectedPin)
{
    return [expectedPin = std::move(expectedPin)](const PeerCertificates &certificates) -> Result<void> {
        if (certificates.empty())
            return Error(ErrorKind::pin, "p2p: pin verification failed: peer presented no certificate");
        // A leaf that does not parse fails pinning with the parse reason attached.
        const auto pin = spkiFingerprintRaw(certificates.front());
        if (!pin)
            return Error(ErrorKind::pin, "p2p: pin verification failed: " + pin.error().text());
        // A plain string comparison: prefix, base64 and padding must match byte for byte.
        if (*pin != expectedPin)
            return Error(ErrorKind::pin, "p2p: certificate pin mismatch");
        return {};
    };
}

} // namespace ksv
