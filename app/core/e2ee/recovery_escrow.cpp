/*
 * Creates and opens phone-recovery escrows. The recovery key is HKDF of two random 32-byte halves,
 * salted with a random 16-byte escrow id. createEscrow draws all three values and wraps the master
 * key under that recovery key. unwrapEscrow rebuilds the key from the halves and id it is given
 * and unwraps the master key. Both paths go through deriveRecoveryKey, so the halves are always
 * joined in the same order, cloud then NAS.
 */
#include "core/e2ee/recovery_escrow.h"

#include "core/e2ee/argument_length_error.h"
#include "core/e2ee/hkdf_sha256.h"
#include "core/e2ee/secure_random.h"
#include "core/e2ee/wrapped_blob.h"

namespace kestrova {
namespace {

// Escrow id length in bytes; it is also the HKDF salt.
constexpr qsizetype escrowIdLength = 16;
// Length of each random half; the two together make 64 bytes of input keying material.
constexpr qsizetype halfLength = 32;

QString base64Of(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toBase64());
}

void requireLength(const char *name, QByteArrayView value, qsizetype expected)
{
    if (value.size() != expected)
        throw ArgumentLengthError(QString::fromLatin1(name), expected, value.size());
}

} // namespace

QString RecoveryEscrow::escrowIdBase64() const
{
    return base64Of(escrowId);
}

QString RecoveryEscrow::rkNasBase64() const
{
    return base64Of(rkNas.view());
}

QString RecoveryEscrow::rkCloudBase64() const
{
    return base64Of(rkCloud.view());
}

QString RecoveryEscrow::wrappedMasterKeyBase64() const
{
    return base64Of(wrappedMasterKey);
}

RecoveryEscrow createEscrow(const SecretBytes &masterKey)
{
    RecoveryEscrow escrow;
    escrow.escrowId = secureRandomBytes(escrowIdLength);
    escrow.rkNas = secureRandomSecret(halfLength);
    escrow.rkCloud = secureRandomSecret(halfLength);
    // Cloud first, then NAS: the same order that unwrapEscrow passes on, or the rebuilt key would
    // differ.
    const SecretBytes recoveryKey = deriveRecoveryKey(escrow.rkCloud.view(), escrow.rkNas.view(), escrow.escrowId);
    escrow.wrappedMasterKey = wrapKey(masterKey.view(), recoveryKey.view());
    return escrow;
}

SecretBytes deriveRecoveryKey(QByteArrayView rkCloud, QByteArrayView rkNas, QByteArrayView escrowId)
{
    // The lengths are checked before copying, so the two std::copy calls below always fill exactly
    // 64 bytes.
    requireLength("rkCloud", rkCloud, halfLength);
    requireLength("rkNas", rkNas, halfLength);
    requireLength("escrowId", escrowId, escrowIdLength);
    // The joined halves are held as secret bytes, like the halves themselves.
    SecretBytes halves(2 * halfLength);
    std::copy(rkCloud.begin(), rkCloud.end(), halves.data());
    std::copy(rkNas.begin(), rkNas.end(), halves.data() + halfLength);
    const QByteArrayView label(e2eePhoneRecoveryLabel, sizeof e2eePhoneRecoveryLabel - 1);
    // A 32-byte output, the length of the key that wrapKey uses above.
    return hkdfSha256(halves.view(), escrowId, label, 32);
}

SecretBytes unwrapEscrow(QByteArrayView rkCloud, QByteArrayView rkNas, QByteArrayView escrowId,
                         QByteArrayView wrappedMasterKey)
{
    const SecretBytes recoveryKey = deriveRecoveryKey(rkCloud, rkNas, escrowId);
    // Halves or an id from another escrow give a different recovery key, which makes the
    // authentication in unwrapKey fail.
    return unwrapKey(wrappedMasterKey, recoveryKey.view());
}

} // namespace kestrova
