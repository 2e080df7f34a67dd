/*
 * Tests the BIP39 coding of keys as recovery phrases and the checks on typed phrases. bip39Encode
 * and bip39Decode are matched against fixture vectors. mnemonicFromKey and keyFromMnemonic
 * round-trip 32-byte keys as 24 words. Problems reach the caller as E2eeFormatException messages,
 * and checksum failures get the prefix "Invalid recovery phrase: ".
 */
#include "core/e2ee/bip39.h"
#include "core/e2ee/bip39_english_words.h"
#include "core/e2ee/bip39_format_exception.h"
#include "core/e2ee/e2ee_format_exception.h"
#include "core/e2ee/key_derivation.h"
#include "core/e2ee/recovery_phrase.h"
#include "fixture_file.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::hexOf;
using testing::readFixture;
using testing::textOf;

// Returns the message keyFromMnemonic fails with, or "<accepted>" when it returns. Exceptions of
// any other type pass through and fail the test.
QString formatErrorOf(const QString &phrase)
{
    try {
        keyFromMnemonic(phrase);
    } catch (const E2eeFormatException &error) {
        return error.message();
    }
    return QStringLiteral("<accepted>");
}

// Splits on single spaces only, which matches the output of bip39Encode but not loosely typed
// text.
QStringList wordsOf(const QString &phrase)
{
    return phrase.split(QLatin1Char(' '));
}

TEST(Bip39, EncodesAndDecodesLikeTheReferenceImplementation)
{
    const Json fixture = readFixture("bip39.json");
    for (const Json &vector : fixture["vectors"]) {
        SCOPED_TRACE(vector["phrase"].get<std::string>());
        const QByteArray entropy = hexOf(vector["entropy"]);
        EXPECT_EQ(bip39Encode(entropy), textOf(vector["phrase"]));
        EXPECT_EQ(bip39Decode(wordsOf(textOf(vector["phrase"]))).toByteArray(), entropy);
    }
    // The nfkd vectors go through keyFromMnemonic, the path for typed text, rather than
    // bip39Decode, and must still yield the vector's entropy.
    for (const Json &vector : fixture["nfkd"]) {
        SCOPED_TRACE(vector["typed"].get<std::string>());
        EXPECT_EQ(keyFromMnemonic(textOf(vector["typed"])).toByteArray(), hexOf(vector["entropy"]));
    }
    try {
        bip39Decode(wordsOf(textOf(fixture["bad_checksum"])));
        ADD_FAILURE() << "accepted";
    } catch (const Bip39FormatException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Checksum does not match"));
        // A checksum failure concerns the whole phrase, so it carries no word position.
        EXPECT_FALSE(error.position());
    }
    EXPECT_EQ(formatErrorOf(textOf(fixture["bad_checksum"])),
              QStringLiteral("Invalid recovery phrase: Checksum does not match"));
}

TEST(Bip39, KeysRoundTripThroughTheirPhrase)
{
    for (int i = 0; i < 64; ++i) {
        const SecretBytes key = generateRandomKey();
        const QString phrase = mnemonicFromKey(key);
        ASSERT_EQ(wordsOf(phrase).size(), 24);
        EXPECT_EQ(keyFromMnemonic(phrase), key);
    }
}

TEST(Bip39, ArgumentLengthsAreChecked)
{
    // Zero and sizes one byte off 16 or 32 are refused with std::invalid_argument.
    for (const int bytes : {0, 15, 17, 31, 33}) {
        SCOPED_TRACE(bytes);
        EXPECT_THROW(bip39Encode(QByteArray(bytes, 'e')), std::invalid_argument);
    }
    try {
        mnemonicFromKey(SecretBytes(16));
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "mnemonicFromKey requires a 32-byte key, got 16");
    }
    try {
        // All thirteen words are valid list words, so the failure comes from the word count alone.
        bip39Decode(QStringList(13, QStringLiteral("abandon")));
        ADD_FAILURE() << "accepted";
    } catch (const Bip39FormatException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Expected 12, 15, 18, 21 or 24 words, got 13"));
    }
}

TEST(RecoveryPhrase, TypedPhrasesAreReadAsTheUserMeantOrRefusedWithASentence)
{
    const SecretBytes key = generateRandomKey();
    QStringList words = wordsOf(mnemonicFromKey(key));
    // Leading, trailing and repeated spaces, tabs and newlines around words are accepted and give
    // the same key.
    EXPECT_EQ(keyFromMnemonic(QStringLiteral("  \t") + words.mid(0, 12).join(QStringLiteral("   "))
                              + QStringLiteral("\n") + words.mid(12).join(QStringLiteral("\t")) + QStringLiteral(" \n")),
              key);

    QStringList misspelt = words;
    misspelt[2] = QStringLiteral("abandonn");
    misspelt[6] = QStringLiteral("zzz");
    QStringList capitalised = words;
    // Upper-casing only the first letter of word 10 is enough to be refused, because words are
    // matched as typed, without case folding.
    capitalised[9] = words[9].at(0).toUpper() + words[9].mid(1);
    QStringList foreign = words;
    foreign[0] = QStringLiteral("ábaco");

    struct Case {
        const char *name;
        QString phrase;
        QString message;
    };
    // An empty or blank phrase counts as one word. A valid 12-word phrase is still refused,
    // because only 24 words are accepted. With words 3 and 7 misspelt, only the first one is
    // reported, numbered from 1.
    for (const Case &typed : {
             Case{"empty", QString(), "Recovery phrase must be exactly 24 words, got 1"},
             Case{"blank", QStringLiteral(" \t "), "Recovery phrase must be exactly 24 words, got 1"},
             Case{"23 words", words.mid(1).join(QLatin1Char(' ')), "Recovery phrase must be exactly 24 words, got 23"},
             Case{"a valid 12-word phrase", bip39Encode(QByteArray(16, '\0')),
                  "Recovery phrase must be exactly 24 words, got 12"},
             Case{"third and seventh misspelt", misspelt.join(QLatin1Char(' ')),
                  "Word 3 isn't a recovery word. Check its spelling."},
             Case{"a capitalised word", capitalised.join(QLatin1Char(' ')),
                  "Word 10 isn't a recovery word. Check its spelling."},
             Case{"a word of another language", foreign.join(QLatin1Char(' ')),
                  "Word 1 isn't a recovery word. Check its spelling."},
         }) {
        SCOPED_TRACE(typed.name);
        EXPECT_EQ(formatErrorOf(typed.phrase), typed.message);
    }
}

TEST(RecoveryPhrase, AnotherListWordUsuallyBreaksTheChecksum)
{
    const SecretBytes key = generateRandomKey();
    QStringList words = wordsOf(mnemonicFromKey(key));
    int refused = 0;
    int otherKeys = 0;
    for (int i = 0; i < 64; ++i) {
        QStringList changed = words;
        // i * 31 for i below 64 picks indexes from 0 to 1953, spread across the word list. A pick
        // equal to the current sixth word is skipped.
        changed[5] = QString::fromLatin1(bip39EnglishWords[size_t(i * 31)].data());
        if (changed == words)
            continue;
        const QString message = formatErrorOf(changed.join(QLatin1Char(' ')));
        if (message == QStringLiteral("<accepted>")) {
            ++otherKeys;
            EXPECT_NE(keyFromMnemonic(changed.join(QLatin1Char(' '))), key);
        } else {
            ++refused;
            EXPECT_EQ(message, QStringLiteral("Invalid recovery phrase: Checksum does not match"));
        }
    }
    // With 24 words the checksum has 8 bits, so about 63 of 64 substitutions should fail it. Any
    // substitution that passes must decode to a different key.
    EXPECT_GT(refused, 50) << "an 8-bit checksum lets about 1 in 256 through";
    EXPECT_LT(otherKeys, 5);
}

} // namespace
} // namespace kestrova
