#pragma once

#include "core/e2ee/secret_bytes.h"

#include <QByteArrayView>

struct evp_cipher_ctx_st;

namespace kestrova {

// AES-256-GCM with 12-byte nonces and 16-byte tags under one key. Every
// instance uses the one cipher implementation fetched on first use; an
// instance keeps its own context so that a stream reuses it segment after
// segment. Not shared between threads.
class AesGcm {
public:
    static constexpr qsizetype keyLength = 32;
    static constexpr qsizetype nonceLength = 12;
    static constexpr qsizetype tagLength = 16;

    // Throws std::invalid_argument unless the key is 32 bytes.
    explicit AesGcm(QByteArrayView key);
    ~AesGcm();
    AesGcm(const AesGcm &) = delete;
    AesGcm &operator=(const AesGcm &) = delete;

    // Writes the ciphertext followed by the tag: plaintext.size() + 16 bytes.
    void seal(QByteArrayView nonce, QByteArrayView associatedData, QByteArrayView plaintext, unsigned char *out);
    // `sealed` is ciphertext followed by tag (at least 16 bytes); writes
    // sealed.size() - 16 plaintext bytes. Throws CipherAuthenticationError,
    // and then leaves nothing of the plaintext in `out`.
    void open(QByteArrayView nonce, QByteArrayView associatedData, QByteArrayView sealed, unsigned char *out);

private:
    void begin(QByteArrayView nonce, QByteArrayView associatedData, bool encrypt);

    SecretBytes _key;
    evp_cipher_ctx_st *_context;
};

} // namespace kestrova
