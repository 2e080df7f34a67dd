/*
 * Produces the keys and the passphrase check of a key record. The KEK is derived from the
 * passphrase with Argon2id, using settings that are bounds-checked first. deriveKekInWorker runs
 * that slow derivation on a dedicated thread and hands the result or the exception back through a
 * QFuture that the coroutine awaits. makeVerifier then derives a separate 32-byte value from the
 * KEK with HKDF, so a passphrase can be checked without exposing the KEK.
 */
#include "core/e2ee/key_derivation.h"

#include "core/e2ee/hkdf_sha256.h"
#include "core/e2ee/secure_random.h"

#include <argon2.h>
#include <openssl/crypto.h>

#include <QCoroFuture>
#include <QThread>
#include <QPromise>

#include <stdexcept>

namespace kestrova {

SecretBytes generateRandomKey()
{
    return secureRandomSecret(e2eeKeyLength);
}

QByteArray generateSalt()
{
    return secureRandomBytes(e2eeSaltLength);
}

// The bounds are checked before the values are narrowed to uint32_t; the largest allowed value,
// 1048576 KiB of memory, fits easily, so the casts never truncate.
Argon2idConfig kekArgon2id(const KdfParams &params)
{
    params.requireWithinBounds();
    return Argon2idConfig{uint32_t(params.parallelism), uint32_t(params.memory), uint32_t(params.iterations),
                          uint32_t(e2eeKeyLength)};
}

SecretBytes deriveKek(const QString &passphrase, QByteArrayView salt, const KdfParams &params)
{
    const Argon2idConfig config = kekArgon2id(params);
    // NFKD makes a passphrase typed with composed or decomposed characters, for example "é" as one
    // code point or as two, give the same bytes.
    QByteArray password = passphrase.normalized(QString::NormalizationForm_KD).toUtf8();
    SecretBytes kek(config.hashLength);
    const int result = argon2id_hash_raw(config.iterations, config.memoryKiB, config.parallelism, password.constData(),
                                         size_t(password.size()), salt.data(), size_t(salt.size()), kek.data(),
                                         size_t(kek.size()));
    // The UTF-8 copy is wiped before the result is checked, so the buffer is cleared on the
    // failing path as well.
    OPENSSL_cleanse(password.data(), size_t(password.size()));
    // Argon2 rejects inputs such as a salt shorter than its minimum; its message text is passed on
    // in the exception.
    if (result != ARGON2_OK)
        throw std::invalid_argument(std::string("Argon2id refused its input: ") + argon2_error_message(result));
    return kek;
}

QCoro::Task<SecretBytes> deriveKekInWorker(KdfParams params, QString passphrase, QByteArray salt)
{
    QPromise<SecretBytes> promise;
    QFuture<SecretBytes> derived = promise.future();
    // A thread of its own per derivation: it must not queue behind pooled work.
    QThread *worker = QThread::create([promise = std::move(promise), params, passphrase, salt]() mutable {
        promise.start();
        try {
            promise.addResult(deriveKek(passphrase, salt, params));
        } catch (...) {
            // The exception is stored in the future and is rethrown at the co_await below, in the
            // caller's coroutine.
            promise.setException(std::current_exception());
        }
        promise.finish();
    });
    // The thread object deletes itself once its function returns, so no one else has to own it.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    // Suspends the coroutine without blocking the calling thread and resumes once the promise
    // finishes.
    co_return co_await derived;
}

QByteArray makeVerifier(const SecretBytes &kek)
{
    // Dropping the terminating NUL makes the label exactly the text's bytes.
    const QByteArrayView label(e2eeVerifierLabel, sizeof e2eeVerifierLabel - 1);
    return hkdfSha256(kek.view(), {}, label, e2eeKeyLength).toByteArray();
}

} // namespace kestrova
