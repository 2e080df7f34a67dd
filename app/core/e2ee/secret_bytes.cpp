/*
 * Keeps key bytes in a vector that no other object shares and zeroes them through OPENSSL_cleanse
 * before the buffer is dropped or replaced. The destructor and both assignments wipe first, and a
 * move takes the buffer whole. Equality compares the contents in time that does not depend on
 * where they differ.
 */
#include "core/e2ee/secret_bytes.h"

#include <openssl/crypto.h>

#include <utility>

namespace kestrova {

SecretBytes::SecretBytes(qsizetype size) : _bytes(size_t(size), 0) {}

SecretBytes SecretBytes::copyOf(QByteArrayView bytes)
{
    SecretBytes copy(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy._bytes.begin());
    return copy;
}

SecretBytes::SecretBytes(const SecretBytes &other) : _bytes(other._bytes) {}

SecretBytes &SecretBytes::operator=(const SecretBytes &other)
{
    if (this != &other) {
        // Wiping before assigning keeps the old key out of memory that the vector may reuse or
        // release.
        wipe();
        _bytes = other._bytes;
    }
    return *this;
}

// A moved vector hands over its buffer, so no copy of the bytes stays behind.
SecretBytes::SecretBytes(SecretBytes &&other) noexcept : _bytes(std::exchange(other._bytes, {})) {}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    if (this != &other) {
        wipe();
        _bytes = std::exchange(other._bytes, {});
    }
    return *this;
}

SecretBytes::~SecretBytes()
{
    wipe();
}

void SecretBytes::wipe()
{
    if (!_bytes.empty())
        OPENSSL_cleanse(_bytes.data(), _bytes.size());
    _bytes.clear();
}

bool operator==(const SecretBytes &a, const SecretBytes &b)
{
    // Sizes are checked first because CRYPTO_memcmp reads the same count of bytes from both
    // buffers.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a._bytes.size()) == 0;
}

} // namespace kestrova
