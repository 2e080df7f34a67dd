/*
 * Wraps a libcrypto digest context in an owning pointer and keeps it ready for input. The context
 * is initialised for SHA-256 on construction and again after each digest, so add and finishHex can
 * be repeated in any order. A copy duplicates the running state. A move hands the context over and
 * leaves the source without one, so a moved-from hasher must not be used again.
 */
#include "core/utils/sha256_hasher.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kestrova {
namespace {

void startSha256(EVP_MD_CTX *context)
{
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 could not start");
}

} // namespace

// Defined here, where the full context type is known, so the header needs only a forward
// declaration.
void Sha256Hasher::FreeContext::operator()(evp_md_ctx_st *context) const
{
    EVP_MD_CTX_free(context);
}

Sha256Hasher::Sha256Hasher() : _context(EVP_MD_CTX_new())
{
    // A failed context allocation is reported as an ordinary out-of-memory error.
    if (!_context)
        throw std::bad_alloc();
    startSha256(_context.get());
}

Sha256Hasher::~Sha256Hasher() = default;

Sha256Hasher::Sha256Hasher(const Sha256Hasher &other) : _context(EVP_MD_CTX_new())
{
    if (!_context)
        throw std::bad_alloc();
    // Copying the context carries over both the algorithm and every byte hashed so far.
    if (EVP_MD_CTX_copy_ex(_context.get(), other._context.get()) != 1)
        throw std::runtime_error("SHA-256 could not be copied");
}

Sha256Hasher::Sha256Hasher(Sha256Hasher &&) noexcept = default;
Sha256Hasher &Sha256Hasher::operator=(Sha256Hasher &&) noexcept = default;

void Sha256Hasher::add(QByteArrayView bytes)
{
    // An empty view is skipped, so a view with a null data pointer never reaches libcrypto.
    if (!bytes.isEmpty() && EVP_DigestUpdate(_context.get(), bytes.data(), size_t(bytes.size())) != 1)
        throw std::runtime_error("SHA-256 failed");
}

QByteArray Sha256Hasher::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_context.get(), digest, &length) != 1)
        throw std::runtime_error("SHA-256 failed");
    // Reinitialising right after the digest keeps the hasher usable; a finished context cannot
    // accept more input.
    startSha256(_context.get());
    // SHA-256 yields 32 bytes, so the hex text is 64 characters.
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

QByteArray Sha256Hasher::hexDigest(QByteArrayView bytes)
{
    Sha256Hasher hasher;
    hasher.add(bytes);
    return hasher.finishHex();
}

} // namespace kestrova
