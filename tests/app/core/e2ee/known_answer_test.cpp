// The primitives against published vectors and the reference tools' output
// (fixtures/README.md says where each comes from).
#include "core/e2ee/aes_gcm.h"
#include "core/e2ee/cipher_authentication_error.h"
#include "core/e2ee/e2ee_format_exception.h"
#include "core/e2ee/hkdf_sha256.h"
#include "core/e2ee/key_derivation.h"
#include "fixture_file.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::hexOf;
using testing::readFixture;
using testing::textOf;

TEST(KnownAnswers, HkdfSha256MatchesRfc5869)
{
    // Each case gives the input key material, salt and info as hex plus an output length. The
    // results are compared as hex so a mismatch prints readable bytes.
    for (const Json &vector : readFixture("hkdf_sha256_rfc5869.json")["cases"]) {
        SCOPED_TRACE(vector["name"].get<std::string>());
        const SecretBytes okm = hkdfSha256(hexOf(vector["ikm"]), hexOf(vector["salt"]), hexOf(vector["info"]),
                                           vector["length"].get<int>());
        EXPECT_EQ(okm.toByteArray().toHex(), hexOf(vector["okm"]).toHex());
    }
}

TEST(KnownAnswers, AesGcmSealsAndOpensNistVectors)
{
    for (const Json &vector : readFixture("aes_256_gcm_nist.json")["cases"]) {
        SCOPED_TRACE(vector["name"].get<std::string>());
        AesGcm cipher(hexOf(vector["key"]));
        const QByteArray plaintext = hexOf(vector["plaintext"]);
        // The expected output is the ciphertext followed by the tag, which is the layout `seal`
        // writes. The output buffer is therefore the plaintext length plus `tagLength`.
        const QByteArray expected = hexOf(vector["ciphertext"]) + hexOf(vector["tag"]);
        QByteArray sealed(plaintext.size() + AesGcm::tagLength, '\0');
        cipher.seal(hexOf(vector["iv"]), hexOf(vector["aad"]), plaintext,
                    reinterpret_cast<unsigned char *>(sealed.data()));
        EXPECT_EQ(sealed.toHex(), expected.toHex());

        QByteArray opened(plaintext.size(), '\0');
        // `open` takes the ciphertext with the tag appended and writes only the plaintext bytes.
        cipher.open(hexOf(vector["iv"]), hexOf(vector["aad"]), expected,
                    reinterpret_cast<unsigned char *>(opened.data()));
        EXPECT_EQ(opened, plaintext);

        QByteArray forged = expected;
        // Flipping the lowest bit of the last tag byte must make `open` throw
        // `CipherAuthenticationError`.
        forged[forged.size() - 1] = char(forged.back() ^ 0x01);
        EXPECT_THROW(cipher.open(hexOf(vector["iv"]), hexOf(vector["aad"]), forged,
                                 reinterpret_cast<unsigned char *>(opened.data())),
                     CipherAuthenticationError);
    }
}

TEST(KnownAnswers, AesGcmRefusesKeysOfAnotherLength)
{
    // Keys of 16 and 33 bytes, one on each side of the 32-byte keys in the vectors, are refused at
    // construction.
    EXPECT_THROW(AesGcm(QByteArray(16, 'k')), std::invalid_argument);
    EXPECT_THROW(AesGcm(QByteArray(33, 'k')), std::invalid_argument);
}

// Copies only memory, iterations and parallelism, so the algorithm keeps its `KdfParams` default.
KdfParams paramsOf(const Json &vector)
{
    KdfParams params;
    params.memory = vector["memory"].get<qint64>();
    params.iterations = vector["iterations"].get<qint64>();
    params.parallelism = vector["parallelism"].get<qint64>();
    return params;
}

TEST(KnownAnswers, Argon2idKekMatchesTheReferenceTool)
{
    for (const Json &vector : readFixture("argon2id.json")["cases"]) {
        SCOPED_TRACE(vector["name"].get<std::string>());
        // The salt is taken as the raw text of the field, not as hex.
        const QByteArray salt = QByteArray::fromStdString(vector["salt"].get<std::string>());
        const SecretBytes kek = deriveKek(textOf(vector["passphrase"]), salt, paramsOf(vector));
        EXPECT_EQ(kek.toByteArray().toHex(), hexOf(vector["kek"]).toHex());
    }
}

TEST(KnownAnswers, ComposedAndDecomposedPassphrasesDeriveOneKek)
{
    // Case 3's passphrase changes under NFD, as the `ASSERT_NE` checks. Deriving from the
    // decomposed form must still give the KEK listed for the composed form.
    const Json vector = readFixture("argon2id.json")["cases"][3];
    const QString composed = textOf(vector["passphrase"]);
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    ASSERT_NE(composed, decomposed);
    const QByteArray salt = QByteArray::fromStdString(vector["salt"].get<std::string>());
    // Through the worker, as every caller of the session does.
    const SecretBytes kek = testing::runTask(deriveKekInWorker(paramsOf(vector), decomposed, salt));
    EXPECT_EQ(kek.toByteArray().toHex(), hexOf(vector["kek"]).toHex());
}

TEST(KnownAnswers, VerifierIsHkdfOfTheKekUnderTheVerifierLabel)
{
    const QByteArrayView label(e2eeVerifierLabel);
    // The label is 25 bytes. The verifier is 32 bytes of HKDF over the KEK, with an empty salt and
    // the label as info, so different KEKs give different verifiers.
    ASSERT_EQ(label.size(), 25);
    const SecretBytes kek = SecretBytes::copyOf(QByteArray(32, '\x42'));
    EXPECT_EQ(makeVerifier(kek), hkdfSha256(kek.view(), {}, label, 32).toByteArray());
    EXPECT_NE(makeVerifier(kek), makeVerifier(SecretBytes::copyOf(QByteArray(32, '\x43'))));
}

TEST(KnownAnswers, KdfSettingsOutOfBoundsAreRefusedBeforeDeriving)
{
    struct Case {
        const char *name;
        qint64 memory, iterations, parallelism;
    };
    // Memory is in KiB. The cases reject 8191 and 1048577 (just outside 8 MiB and 1 GiB), 0 and 11
    // iterations, 0 and 17 lanes, and negative memory, all with `E2eeFormatException` before any
    // derivation.
    for (const Case &bad : {Case{"memory below 8 MiB", 8191, 3, 4}, Case{"memory above 1 GiB", 1048577, 3, 4},
                            Case{"no iterations", 65536, 0, 4}, Case{"eleven iterations", 65536, 11, 4},
                            Case{"no lanes", 65536, 3, 0}, Case{"seventeen lanes", 65536, 3, 17},
                            Case{"negative memory", -1, 3, 4}}) {
        SCOPED_TRACE(bad.name);
        KdfParams params;
        params.memory = bad.memory;
        params.iterations = bad.iterations;
        params.parallelism = bad.parallelism;
        EXPECT_THROW(deriveKek(QStringLiteral("pass"), QByteArray(16, 's'), params), E2eeFormatException);
    }
    // The default settings map onto the Argon2id configuration as 4 lanes, 65536 KiB, 3 passes and
    // a 32-byte output.
    const auto config = kekArgon2id(KdfParams::defaults());
    EXPECT_EQ(config.parallelism, 4u);
    EXPECT_EQ(config.memoryKiB, 65536u);
    EXPECT_EQ(config.iterations, 3u);
    EXPECT_EQ(config.hashLength, 32u);
}

} // namespace
} // namespace kestrova
