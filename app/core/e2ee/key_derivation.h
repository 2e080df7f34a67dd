#pragma once

#include "core/e2ee/kdf_params.h"
#include "core/e2ee/secret_bytes.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>

namespace kestrova {

// The Argon2id run of one KEK derivation.
struct Argon2idConfig {
    uint32_t parallelism;
    uint32_t memoryKiB;
    uint32_t iterations;
    uint32_t hashLength;
};

inline constexpr qsizetype e2eeKeyLength = 32;
inline constexpr qsizetype e2eeSaltLength = 16;
// HKDF info of the passphrase verifier; every client that writes or checks
// key records uses this text.
inline constexpr char e2eeVerifierLabel[] = "kestrova-e2ee-verifier-v1";

// A new 32-byte key.
SecretBytes generateRandomKey();
// 16 random bytes, new for every record written.
QByteArray generateSalt();

// The record's lanes, memory and iterations with a 32-byte output. Settings
// out of bounds throw E2eeFormatException before anything is derived.
Argon2idConfig kekArgon2id(const KdfParams &params);

// Argon2id (version 0x13) of the passphrase's NFKD form in UTF-8. Takes a
// second or more and 64 MiB at the defaults: never call it on the UI thread.
SecretBytes deriveKek(const QString &passphrase, QByteArrayView salt, const KdfParams &params);
// deriveKek on a short-lived worker thread of its own, with copies of the inputs.
QCoro::Task<SecretBytes> deriveKekInWorker(KdfParams params, QString passphrase, QByteArray salt);

// HKDF-SHA256 of the KEK with an empty salt and the verifier label: 32 bytes
// that check a passphrase without unwrapping anything.
QByteArray makeVerifier(const SecretBytes &kek);

} // namespace kestrova
