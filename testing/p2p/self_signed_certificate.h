#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct gnutls_x509_crt_int;
struct gnutls_x509_privkey_int;

namespace ksv::testing {

// A NAS certificate made at test time (P-256 key, self-signed); the private
// key only ever lives in memory.
class SelfSignedCertificate {
public:
    struct Options {
        std::string commonName = "kestrova-nas";
        std::chrono::system_clock::time_point notBefore = std::chrono::system_clock::now() - std::chrono::hours(1);
        std::chrono::system_clock::time_point notAfter = std::chrono::system_clock::now() + std::chrono::hours(24);
        std::uint64_t serial = 1;
    };

    SelfSignedCertificate();
    explicit SelfSignedCertificate(const Options &options);
    ~SelfSignedCertificate();
    SelfSignedCertificate(const SelfSignedCertificate &) = delete;
    SelfSignedCertificate &operator=(const SelfSignedCertificate &) = delete;

    std::vector<std::uint8_t> der() const;
    // "sha256/" + base64 of SHA-256 of the DER SubjectPublicKeyInfo, computed
    // with GnuTLS (the library computes it with OpenSSL).
    std::string pin() const;

    gnutls_x509_crt_int *certificate() const { return _certificate; }
    gnutls_x509_privkey_int *key() const { return _key; }

private:
    gnutls_x509_crt_int *_certificate = nullptr;
    gnutls_x509_privkey_int *_key = nullptr;
};

} // namespace ksv::testing
