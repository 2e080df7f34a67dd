/*
 * Seals a short secret under a wrapping key into one self-contained blob and opens it again,
 * checking the blob's format before the key is used.
 */
#include "core/e2ee/wrapped_blob.h"

#include "core/e2ee/aes_gcm.h"
#include "core/e2ee/e2ee_format_exception.h"
#include "core/e2ee/secure_random.h"

namespace kestrova {

QByteArray wrapKey(QByteArrayView secret, QByteArrayView wrappingKey)
{
    AesGcm cipher(wrappingKey);
    QByteArray blob(wrappedBlobOverhead + secret.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(blob.data());
    // Byte 0 holds the version and bytes 1 to 12 the fresh nonce; seal writes the ciphertext and
    // tag after them, so an empty secret gives a 29-byte blob.
    out[0] = wrappedBlobVersion;
    fillSecureRandom(out + 1, AesGcm::nonceLength);
    cipher.seal(QByteArrayView(blob).sliced(1, AesGcm::nonceLength), {}, secret, out + 1 + AesGcm::nonceLength);
    return blob;
}

SecretBytes unwrapKey(QByteArrayView blob, QByteArrayView wrappingKey)
{
    // The empty check comes first so that front() has a byte to read, and a blob too short for
    // nonce and tag is refused before it is sliced.
    if (blob.isEmpty())
        throw E2eeFormatException(QStringLiteral("empty sealed blob"));
    if (blob.front() != wrappedBlobVersion)
        throw E2eeFormatException(QStringLiteral("unsupported format version"));
    if (blob.size() < wrappedBlobOverhead)
        throw E2eeFormatException(QStringLiteral("wrapped blob shorter than nonce+tag"));
    AesGcm cipher(wrappingKey);
    // The plaintext length is the blob's size less its 29 bytes of overhead, decrypted straight
    // into storage that is wiped on destruction.
    SecretBytes secret(blob.size() - wrappedBlobOverhead);
    cipher.open(blob.sliced(1, AesGcm::nonceLength), {}, blob.sliced(1 + AesGcm::nonceLength), secret.data());
    return secret;
}

} // namespace kestrova
