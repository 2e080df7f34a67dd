/*
 * Runs HKDF-SHA256 through libcrypto's EVP_KDF interface. Each call fetches the algorithm, makes a
 * context, and passes the digest, key, salt and info as a parameter list in the derive call
 * itself. Both handles are owned by unique_ptrs, so they are freed on every path, including the
 * throws.
 */
#include "core/e2ee/hkdf_sha256.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>
#include <stdexcept>

namespace kestrova {
namespace {

// One deleter type with an overload per handle type, so each unique_ptr frees its object with the
// matching OpenSSL free call.
struct KdfDeleter {
    void operator()(EVP_KDF *kdf) const { EVP_KDF_free(kdf); }
    void operator()(EVP_KDF_CTX *context) const { EVP_KDF_CTX_free(context); }
};

OSSL_PARAM octets(const char *name, QByteArrayView bytes)
{
    // libcrypto only reads these; an empty view still needs a valid pointer.
    static const char none = 0;
    return OSSL_PARAM_construct_octet_string(name, const_cast<char *>(bytes.isEmpty() ? &none : bytes.data()),
                                             size_t(bytes.size()));
}

} // namespace

SecretBytes hkdfSha256(QByteArrayView inputKeyingMaterial, QByteArrayView salt, QByteArrayView info,
                       qsizetype length)
{
    // Fetched on every call from the default library context; when no provider offers HKDF, this
    // throws rather than returning empty key material.
    const std::unique_ptr<EVP_KDF, KdfDeleter> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf)
        throw std::runtime_error("HKDF is not available from libcrypto");
    const std::unique_ptr<EVP_KDF_CTX, KdfDeleter> context(EVP_KDF_CTX_new(kdf.get()));
    if (!context)
        throw std::bad_alloc();
    // A writable array because the constructor takes a char pointer; the size 0 passed below makes
    // libcrypto take the string's length up to its terminator.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        octets(OSSL_KDF_PARAM_KEY, inputKeyingMaterial),
        octets(OSSL_KDF_PARAM_SALT, salt),
        octets(OSSL_KDF_PARAM_INFO, info),
        OSSL_PARAM_construct_end(),
    };
    // The requested length decides how far HKDF expands; the buffer is allocated first and filled
    // in place by the derive call.
    SecretBytes output(length);
    // The parameters go straight into the derive call, so no separate set-params step is needed;
    // any return but 1 throws.
    if (EVP_KDF_derive(context.get(), output.data(), size_t(length), params) != 1)
        throw std::runtime_error("HKDF-SHA256 derivation failed");
    return output;
}

} // namespace kestrova
