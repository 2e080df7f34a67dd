/*
 * Tests the recovery escrow. createEscrow produces a 16-byte id, two 32-byte halves and the master
 * key wrapped in a 61-byte blob, and unwrapEscrow needs all four of those values in their own
 * places. deriveRecoveryKey is checked for length errors, which are reported in argument order.
 */
#include "core/e2ee/argument_length_error.h"
#include "core/e2ee/cipher_authentication_error.h"
#include "core/e2ee/key_derivation.h"
#include "core/e2ee/recovery_escrow.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(RecoveryEscrow, OpensWithItsOwnThreeValuesOnly)
{
    ASSERT_EQ(QByteArrayView(e2eePhoneRecoveryLabel).size(), 31);
    const SecretBytes masterKey = generateRandomKey();
    const RecoveryEscrow escrow = createEscrow(masterKey);
    EXPECT_EQ(escrow.escrowId.size(), 16);
    EXPECT_EQ(escrow.rkNas.size(), 32);
    EXPECT_EQ(escrow.rkCloud.size(), 32);
    EXPECT_EQ(escrow.wrappedMasterKey.size(), 61);
    // Round trip: the cloud half, the NAS half, the id and the blob of one escrow give the master
    // key back.
    EXPECT_EQ(unwrapEscrow(escrow.rkCloud.view(), escrow.rkNas.view(), escrow.escrowId, escrow.wrappedMasterKey),
              masterKey);

    const RecoveryEscrow other = createEscrow(masterKey);
    // A second escrow of the same key has fresh values, so swapping in any one of them fails
    // authentication instead of yielding a wrong key.
    EXPECT_THROW(unwrapEscrow(other.rkCloud.view(), escrow.rkNas.view(), escrow.escrowId, escrow.wrappedMasterKey),
                 CipherAuthenticationError);
    EXPECT_THROW(unwrapEscrow(escrow.rkCloud.view(), other.rkNas.view(), escrow.escrowId, escrow.wrappedMasterKey),
                 CipherAuthenticationError);
    EXPECT_THROW(unwrapEscrow(escrow.rkCloud.view(), escrow.rkNas.view(), other.escrowId, escrow.wrappedMasterKey),
                 CipherAuthenticationError);
    EXPECT_THROW(unwrapEscrow(escrow.rkCloud.view(), escrow.rkNas.view(), escrow.escrowId, other.wrappedMasterKey),
                 CipherAuthenticationError);
    // The halves are not interchangeable.
    EXPECT_THROW(unwrapEscrow(escrow.rkNas.view(), escrow.rkCloud.view(), escrow.escrowId, escrow.wrappedMasterKey),
                 CipherAuthenticationError);
}

TEST(RecoveryEscrow, LengthsAreCheckedInOrderAndNamed)
{
    struct Case {
        qsizetype cloud, nas, id;
        const char *name;
        qsizetype expected, actual;
    };
    // The last case gives every argument a wrong length and still names rkCloud, which shows that
    // rkCloud is checked first. expected and actual are the required and given byte counts.
    for (const Case &bad : {Case{31, 32, 16, "rkCloud", 32, 31}, Case{32, 33, 16, "rkNas", 32, 33},
                            Case{32, 32, 15, "escrowId", 16, 15}, Case{0, 0, 0, "rkCloud", 32, 0}}) {
        SCOPED_TRACE(bad.name);
        try {
            deriveRecoveryKey(QByteArray(bad.cloud, 'c'), QByteArray(bad.nas, 'n'), QByteArray(bad.id, 'i'));
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentLengthError &error) {
            EXPECT_EQ(error.name(), QString::fromLatin1(bad.name));
            EXPECT_EQ(error.message(), QStringLiteral("must be %1 bytes").arg(bad.expected));
            EXPECT_EQ(error.actual(), bad.actual);
        }
    }
}

} // namespace
} // namespace kestrova
