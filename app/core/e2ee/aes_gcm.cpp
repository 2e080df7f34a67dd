/*
 * Wraps libcrypto's AES-256-GCM around one key and one reusable context. Both seal and open first
 * call begin, which checks the nonce, reinitialises the context and feeds the associated data.
 * seal then appends the tag after the ciphertext, while open splits the tag off, sets it and lets
 * the final step verify it.
 */
#include "core/e2ee/aes_gcm.h"

#include "core/e2ee/cipher_authentication_error.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <limits>
#include <new>
#include <stdexcept>

namespace kestrova {
namespace {

const EVP_CIPHER &cipher()
{
    // The function-local static fetches only once; a null result is kept, so every later call
    // throws without fetching again.
    static EVP_CIPHER *const fetched = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    if (!fetched)
        throw std::runtime_error("AES-256-GCM is not available from libcrypto");
    return *fetched;
}

void check(int result, const char *step)
{
    if (result != 1)
        throw std::runtime_error(std::string("AES-256-GCM failed at ") + step);
}

int lengthOf(QByteArrayView bytes)
{
    // The libcrypto update calls take int lengths, so a longer message is rejected instead of
    // truncated.
    if (bytes.size() > std::numeric_limits<int>::max())
        throw std::length_error("AES-256-GCM message too long");
    return int(bytes.size());
}

const unsigned char *bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

} // namespace

AesGcm::AesGcm(QByteArrayView key) : _context(nullptr)
{
    if (key.size() != keyLength)
        throw std::invalid_argument("AES-256-GCM needs a 32-byte key, got " + std::to_string(key.size()));
    _key = SecretBytes::copyOf(key);
    _context = EVP_CIPHER_CTX_new();
    if (!_context)
        throw std::bad_alloc();
}

AesGcm::~AesGcm()
{
    EVP_CIPHER_CTX_free(_context);
}

void AesGcm::begin(QByteArrayView nonce, QByteArrayView associatedData, bool encrypt)
{
    if (nonce.size() != nonceLength)
        throw std::invalid_argument("AES-256-GCM needs a 12-byte nonce");
    // Passing the key and nonce on every call resets the context, so one instance can seal or open
    // many messages in turn.
    check(EVP_CipherInit_ex2(_context, &cipher(), _key.data(), bytesOf(nonce), encrypt ? 1 : 0, nullptr), "init");
    if (!associatedData.isEmpty()) {
        int ignored = 0;
        check(EVP_CipherUpdate(_context, nullptr, &ignored, bytesOf(associatedData), lengthOf(associatedData)),
              "associated data");
    }
}

void AesGcm::seal(QByteArrayView nonce, QByteArrayView associatedData, QByteArrayView plaintext, unsigned char *out)
{
    begin(nonce, associatedData, true);
    int written = 0;
    if (!plaintext.isEmpty())
        check(EVP_EncryptUpdate(_context, out, &written, bytesOf(plaintext), lengthOf(plaintext)), "encrypt");
    int tail = 0;
    check(EVP_EncryptFinal_ex(_context, out + written, &tail), "final");
    // The tag goes right after the ciphertext: a 100-byte plaintext fills out[0..99] with
    // ciphertext and out[100..115] with the tag.
    check(EVP_CIPHER_CTX_ctrl(_context, EVP_CTRL_GCM_GET_TAG, int(tagLength), out + plaintext.size()), "tag");
}

void AesGcm::open(QByteArrayView nonce, QByteArrayView associatedData, QByteArrayView sealed, unsigned char *out)
{
    if (sealed.size() < tagLength)
        throw std::invalid_argument("AES-256-GCM message shorter than its tag");
    const QByteArrayView ciphertext = sealed.first(sealed.size() - tagLength);
    QByteArray tag = sealed.last(tagLength).toByteArray(); // the control call wants a writable buffer
    begin(nonce, associatedData, false);
    int written = 0;
    if (!ciphertext.isEmpty())
        check(EVP_DecryptUpdate(_context, out, &written, bytesOf(ciphertext), lengthOf(ciphertext)), "decrypt");
    // The expected tag has to be set before the final call, because the comparison happens there.
    check(EVP_CIPHER_CTX_ctrl(_context, EVP_CTRL_GCM_SET_TAG, int(tagLength), tag.data()), "tag");
    int tail = 0;
    if (EVP_DecryptFinal_ex(_context, out + written, &tail) != 1) {
        // Wipes the whole ciphertext-sized span, since the update step has already written
        // unauthenticated plaintext there.
        OPENSSL_cleanse(out, size_t(ciphertext.size()));
        throw CipherAuthenticationError();
    }
}

} // namespace kestrova
