#pragma once

#include "core/e2ee/secret_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

namespace kestrova {

// The sealed form of a short secret (a key or a name): version 0x01, a fresh
// 12-byte nonce, the AES-256-GCM ciphertext and its 16-byte tag, no
// associated data. A wrapped 32-byte key is 61 bytes.
inline constexpr char wrappedBlobVersion = 0x01;
inline constexpr qsizetype wrappedBlobOverhead = 1 + 12 + 16;

// A wrapping key of another length than 32 bytes throws std::invalid_argument.
QByteArray wrapKey(QByteArrayView secret, QByteArrayView wrappingKey);
// Malformed blobs throw E2eeFormatException; a wrong key or a changed byte
// throws CipherAuthenticationError.
SecretBytes unwrapKey(QByteArrayView blob, QByteArrayView wrappingKey);

} // namespace kestrova
