#pragma once

#include "core/e2ee/secret_bytes.h"

#include <QByteArray>
#include <QString>

namespace kestrova {

// HKDF info of the recovery key; the same wherever escrows are made and opened.
inline constexpr char e2eePhoneRecoveryLabel[] = "kestrova-e2ee-phone-recovery-v1";

// A new phone-recovery escrow of one master key. The recovery key comes from
// two random halves, one for the NAS and one for the cloud, so that neither
// side alone can open the wrapped master key, which goes to the NAS.
struct RecoveryEscrow {
    QByteArray escrowId; // 16 bytes, to both sides
    SecretBytes rkNas;   // 32 bytes, to the NAS only
    SecretBytes rkCloud; // 32 bytes, to the cloud only
    QByteArray wrappedMasterKey; // 61 bytes, to the NAS only

    QString escrowIdBase64() const;
    QString rkNasBase64() const;
    QString rkCloudBase64() const;
    QString wrappedMasterKeyBase64() const;
};

RecoveryEscrow createEscrow(const SecretBytes &masterKey);
// HKDF-SHA256 of rkCloud followed by rkNas, salted with the escrow id, under
// the phone-recovery label. Lengths are checked in that order (32, 32, 16)
// and a wrong one throws ArgumentLengthError.
SecretBytes deriveRecoveryKey(QByteArrayView rkCloud, QByteArrayView rkNas, QByteArrayView escrowId);
// Halves of another escrow throw CipherAuthenticationError.
SecretBytes unwrapEscrow(QByteArrayView rkCloud, QByteArrayView rkNas, QByteArrayView escrowId,
                         QByteArrayView wrappedMasterKey);

} // namespace kestrova
