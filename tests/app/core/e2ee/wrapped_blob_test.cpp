/*
 * Tests wrapKey and unwrapKey, which seal a secret under a 32-byte key as a version byte, a
 * 12-byte nonce, the ciphertext and a 16-byte tag. It also tests sealName and unsealName, which
 * turn a name into padded base64url of 29 bytes plus its UTF-8 length. Structure errors raise
 * E2eeFormatException with a message. A changed byte or a wrong key raises
 * CipherAuthenticationError, and a key of the wrong length raises std::invalid_argument.
 */
#include "core/e2ee/cipher_authentication_error.h"
#include "core/e2ee/e2ee_format_exception.h"
#include "core/e2ee/key_derivation.h"
#include "core/e2ee/sealed_name.h"
#include "core/e2ee/wrapped_blob.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Runs the action and returns its E2eeFormatException message, or a marker when none is thrown.
QString formatErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const E2eeFormatException &error) {
        return error.message();
    }
    return QStringLiteral("<no format error>");
}

TEST(WrappedBlob, WrapsAKeyInto61BytesThatUnwrapUnderTheSameKey)
{
    const SecretBytes wrapping = generateRandomKey();
    const SecretBytes secret = generateRandomKey();
    const QByteArray blob = wrapKey(secret.view(), wrapping.view());
    // 61 = 1 version byte + 12 nonce bytes (offsets 1 to 12) + 32 bytes of wrapped key + 16 tag
    // bytes.
    ASSERT_EQ(blob.size(), 61);
    EXPECT_EQ(blob.front(), '\x01');
    EXPECT_EQ(unwrapKey(blob, wrapping.view()), secret);
    EXPECT_NE(wrapKey(secret.view(), wrapping.view()).mid(1, 12), blob.mid(1, 12)) << "a fresh nonce per wrap";
}

TEST(WrappedBlob, MalformedBlobsFailWithTheirMessages)
{
    const SecretBytes key = generateRandomKey();
    const QByteArray valid = wrapKey("name", key.view());
    struct Case {
        const char *name;
        QByteArray blob;
        QString message;
    };
    // Anything under 1 + 28 bytes can't hold nonce and tag. A full-length blob with version 2 is
    // refused as a format error, not as an authentication failure.
    for (const Case &bad : {
             Case{"empty", QByteArray(), "empty sealed blob"},
             Case{"version byte only", QByteArray("\x01", 1), "wrapped blob shorter than nonce+tag"},
             Case{"27 bytes after the version", QByteArray("\x01", 1) + QByteArray(27, 'x'),
                  "wrapped blob shorter than nonce+tag"},
             Case{"version 2", QByteArray("\x02", 1) + valid.mid(1), "unsupported format version"},
         }) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(formatErrorOf([&] { unwrapKey(bad.blob, key.view()); }), bad.message);
    }
    // Exactly nonce and tag: an empty secret.
    EXPECT_TRUE(unwrapKey(wrapKey({}, key.view()), key.view()).isEmpty());
}

TEST(WrappedBlob, ChangedBytesAndWrongKeysFailAuthentication)
{
    const SecretBytes key = generateRandomKey();
    const QByteArray blob = wrapKey(generateRandomKey().view(), key.view());
    EXPECT_THROW(unwrapKey(blob, generateRandomKey().view()), CipherAuthenticationError);
    // The offsets hit the first and last nonce byte, the first and last ciphertext byte (13 and
    // 44) and the last tag byte.
    for (const qsizetype offset : {qsizetype(1), qsizetype(12), qsizetype(13), qsizetype(44), blob.size() - 1}) {
        SCOPED_TRACE(offset);
        QByteArray changed = blob;
        changed[offset] = char(changed[offset] ^ 0x80);
        EXPECT_THROW(unwrapKey(changed, key.view()), CipherAuthenticationError);
    }
    // Keys of 31 bytes are refused by both functions with std::invalid_argument, unlike malformed
    // blobs.
    EXPECT_THROW(wrapKey("x", QByteArray(31, 'k')), std::invalid_argument);
    EXPECT_THROW(unwrapKey(blob, QByteArray(31, 'k')), std::invalid_argument);
}

TEST(SealedName, IsPaddedBase64UrlOfTheExpectedLength)
{
    const SecretBytes key = generateRandomKey();
    for (const QString &name : {QString(), QStringLiteral("a"), QStringLiteral("Holiday photos 2024"),
                                QStringLiteral("Überweisung – März.pdf"), QString(255, QLatin1Char('n'))}) {
        SCOPED_TRACE(name.toStdString());
        const QString sealed = sealName(name, key.view());
        const qsizetype utf8Length = name.toUtf8().size();
        // Padded base64 gives 4 characters for each started 3 bytes. "a" makes 30 bytes and 40
        // characters, and 255 ASCII letters make 284 bytes and 380 characters. Names with accents
        // count their UTF-8 bytes, not their characters.
        EXPECT_EQ(sealed.size(), 4 * ((29 + utf8Length + 2) / 3));
        // Only the url alphabet is used, with - and _ in place of + and /.
        EXPECT_FALSE(sealed.contains(QLatin1Char('+')) || sealed.contains(QLatin1Char('/')));
        EXPECT_EQ(unsealName(sealed, key.view()), name);
    }
    EXPECT_EQ(sealName(QString(255, QLatin1Char('n')), key.view()).size(), 380);
    EXPECT_EQ(sealName(QStringLiteral("a"), key.view()).size(), 40);
}

TEST(SealedName, SealingTwiceGivesTwoTextsOfOneName)
{
    const SecretBytes key = generateRandomKey();
    const QString first = sealName(QStringLiteral("Taxes"), key.view());
    const QString second = sealName(QStringLiteral("Taxes"), key.view());
    EXPECT_NE(first, second);
    EXPECT_EQ(unsealName(first, key.view()), QStringLiteral("Taxes"));
    EXPECT_EQ(unsealName(second, key.view()), QStringLiteral("Taxes"));
}

TEST(SealedName, ReaderAcceptsMissingPaddingAndRefusesOtherText)
{
    const SecretBytes key = generateRandomKey();
    const QString sealed = sealName(QStringLiteral("ab"), key.view()); // 31 bytes: one "=" of padding
    ASSERT_TRUE(sealed.endsWith(QLatin1Char('=')));
    // The text still decodes with its final padding character dropped.
    EXPECT_EQ(unsealName(sealed.chopped(1), key.view()), QStringLiteral("ab"));

    EXPECT_THROW(unsealName(QStringLiteral("not base64!"), key.view()), E2eeFormatException);
    // A character outside the base64url alphabet after valid text is refused, not ignored.
    EXPECT_THROW(unsealName(sealed + QStringLiteral("é"), key.view()), E2eeFormatException);
    // A blob that authenticates but whose plaintext isn't UTF-8 is refused as a format error.
    const QString notUtf8 =
        QString::fromLatin1(wrapKey(QByteArray("\xff\xfe", 2), key.view()).toBase64(QByteArray::Base64UrlEncoding));
    EXPECT_THROW(unsealName(notUtf8, key.view()), E2eeFormatException);
    // A wrong key fails authentication rather than giving another name.
    EXPECT_THROW(unsealName(sealed, generateRandomKey().view()), CipherAuthenticationError);
}

} // namespace
} // namespace kestrova
