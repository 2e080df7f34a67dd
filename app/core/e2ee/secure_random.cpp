/*
 * Fills buffers from libcrypto's RAND_bytes and throws when it reports failure.
 */
#include "core/e2ee/secure_random.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace kestrova {

void fillSecureRandom(unsigned char *out, qsizetype count)
{
    // A count of zero or less asks for nothing and leaves the buffer untouched.
    if (count > 0 && RAND_bytes(out, int(count)) != 1)
        throw std::runtime_error("the secure random generator failed");
}

QByteArray secureRandomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    fillSecureRandom(reinterpret_cast<unsigned char *>(bytes.data()), count);
    return bytes;
}

SecretBytes secureRandomSecret(qsizetype count)
{
    // A SecretBytes buffer, so the random key is wiped when it is dropped.
    SecretBytes bytes(count);
    fillSecureRandom(bytes.data(), count);
    return bytes;
}

} // namespace kestrova
