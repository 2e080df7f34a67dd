/*
 * Builds a throwaway self-signed X.509 certificate with GnuTLS. The constructor generates an ECDSA
 * P-256 key, fills in the version, serial, validity, subject and constraints, then signs the
 * certificate with its own key using SHA-256. der exports the encoded certificate and pin hashes
 * its public key; both pass GnuTLS-allocated buffers to takeDatum, which copies and frees them.
 * Every failing GnuTLS call becomes a runtime_error through check.
 */
#include "p2p/self_signed_certificate.h"

#include "p2p/test_base64.h"

#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <stdexcept>

namespace ksv::testing {
namespace {

// GnuTLS reports errors as negative codes; the message names the step and gives the library's
// text.
void check(int rv, const char *what)
{
    if (rv < 0)
        throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(rv));
}

// The datum's data is freed here, so the caller must not touch it afterwards.
std::vector<std::uint8_t> takeDatum(gnutls_datum_t &datum)
{
    std::vector<std::uint8_t> bytes(datum.data, datum.data + datum.size);
    gnutls_free(datum.data);
    return bytes;
}

} // namespace

SelfSignedCertificate::SelfSignedCertificate() : SelfSignedCertificate(Options{}) {}

SelfSignedCertificate::SelfSignedCertificate(const Options &options)
{
    check(gnutls_x509_privkey_init(&_key), "key init");
    check(gnutls_x509_privkey_generate(_key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
          "key generate");
    check(gnutls_x509_crt_init(&_certificate), "certificate init");
    check(gnutls_x509_crt_set_version(_certificate, 3), "version");
    unsigned char serial[8];
    // Writes the 64-bit serial as big-endian bytes: serial 1 gives seven zero bytes, then 0x01.
    for (int i = 0; i < 8; ++i)
        serial[i] = static_cast<unsigned char>(options.serial >> (56 - 8 * i));
    check(gnutls_x509_crt_set_serial(_certificate, serial, sizeof serial), "serial");
    check(gnutls_x509_crt_set_activation_time(_certificate, std::chrono::system_clock::to_time_t(options.notBefore)),
          "activation");
    check(gnutls_x509_crt_set_expiration_time(_certificate, std::chrono::system_clock::to_time_t(options.notAfter)),
          "expiration");
    const std::string dn = "CN=" + options.commonName;
    check(gnutls_x509_crt_set_dn(_certificate, dn.c_str(), nullptr), "dn");
    check(gnutls_x509_crt_set_key(_certificate, _key), "set key");
    // CA flag 0 marks the certificate as not a CA, and -1 omits the path length limit.
    check(gnutls_x509_crt_set_basic_constraints(_certificate, 0, -1), "constraints");
    check(gnutls_x509_crt_set_key_usage(_certificate, GNUTLS_KEY_DIGITAL_SIGNATURE), "usage");

    gnutls_privkey_t signer = nullptr;
    check(gnutls_privkey_init(&signer), "privkey init");
    const int imported = gnutls_privkey_import_x509(signer, _key, 0);
    // Signs only if the import worked, and frees the signer before check so it is released
    // whichever way it went.
    const int signedRv = imported < 0 ? imported : gnutls_x509_crt_privkey_sign(_certificate, _certificate, signer, GNUTLS_DIG_SHA256, 0);
    gnutls_privkey_deinit(signer);
    check(signedRv, "sign");
}

SelfSignedCertificate::~SelfSignedCertificate()
{
    if (_certificate)
        gnutls_x509_crt_deinit(_certificate);
    if (_key)
        gnutls_x509_privkey_deinit(_key);
}

std::vector<std::uint8_t> SelfSignedCertificate::der() const
{
    gnutls_datum_t out{};
    check(gnutls_x509_crt_export2(_certificate, GNUTLS_X509_FMT_DER, &out), "export");
    return takeDatum(out);
}

std::string SelfSignedCertificate::pin() const
{
    gnutls_pubkey_t key = nullptr;
    check(gnutls_pubkey_init(&key), "pubkey init");
    gnutls_datum_t spki{};
    // The pubkey handle is freed before check for the same reason; on failure spki was never
    // filled, so nothing reaches takeDatum.
    int rv = gnutls_pubkey_import_x509(key, _certificate, 0);
    if (rv >= 0)
        rv = gnutls_pubkey_export2(key, GNUTLS_X509_FMT_DER, &spki);
    gnutls_pubkey_deinit(key);
    check(rv, "spki");
    const std::vector<std::uint8_t> bytes = takeDatum(spki);
    // 32 bytes is the SHA-256 digest size.
    std::uint8_t digest[32];
    check(gnutls_hash_fast(GNUTLS_DIG_SHA256, bytes.data(), bytes.size(), digest), "sha256");
    return "sha256/" + toBase64(digest);
}

} // namespace ksv::testing
