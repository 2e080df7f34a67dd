/*
 * Converts a 32-byte master key to and from a 24-word BIP-39 phrase. Decoding normalizes white
 * space, checks the word count, and turns BIP-39 errors into E2eeFormatException messages meant
 * for the user.
 */
#include "core/e2ee/recovery_phrase.h"

#include "core/e2ee/bip39.h"
#include "core/e2ee/bip39_format_exception.h"
#include "core/e2ee/e2ee_format_exception.h"
#include "core/e2ee/key_derivation.h"

#include <QRegularExpression>

#include <stdexcept>

namespace kestrova {

QString mnemonicFromKey(const SecretBytes &key)
{
    // The length is checked before encoding; for example, a 16-byte key throws with both lengths
    // in the message.
    if (key.size() != e2eeKeyLength)
        throw std::invalid_argument("mnemonicFromKey requires a " + std::to_string(e2eeKeyLength) + "-byte key, got "
                                    + std::to_string(key.size()));
    return bip39Encode(key.view());
}

SecretBytes keyFromMnemonic(const QString &phrase)
{
    // Compiled once and shared by all calls.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // Runs of any white space count as one separator; for example, "a  b\n c" gives three words.
    const QStringList words = phrase.trimmed().split(whiteSpace); // a blank phrase gives one empty part
    // The count is checked before decoding, so a wrong word count gets its own message with the
    // number found.
    if (words.size() != 24)
        throw E2eeFormatException(QStringLiteral("Recovery phrase must be exactly 24 words, got %1").arg(words.size()));
    try {
        return bip39Decode(words);
    } catch (const Bip39FormatException &error) {
        // When the decoder reports which word failed, that position goes into the message as the
        // exception gives it.
        if (error.position())
            throw E2eeFormatException(
                QStringLiteral("Word %1 isn't a recovery word. Check its spelling.").arg(*error.position()));
        // Failures without a word position keep the decoder's own message after a fixed lead-in.
        throw E2eeFormatException(QStringLiteral("Invalid recovery phrase: ") + error.message());
    }
}

} // namespace kestrova
