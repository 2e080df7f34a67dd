/*
 * Converts between secret bytes and BIP-39 English mnemonics. Encoding appends the first SHA-256
 * byte to the entropy and cuts the bits into 11-bit list indexes. Decoding looks each word up,
 * packs the indexes back into bits and splits off the checksum bits. It then checks those bits
 * against a fresh digest of the recovered entropy.
 */
#include "core/e2ee/bip39.h"

#include "core/e2ee/bip39_english_words.h"
#include "core/e2ee/bip39_format_exception.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace kestrova {
namespace {

constexpr int bitsPerWord = 11;
const QString notInListMessage = QStringLiteral("A word is not in the BIP-39 English list");

int checksumBits(qsizetype entropyBytes)
{
    // One checksum bit per 4 entropy bytes: 16 bytes give 4 bits, and 32 bytes give 8.
    return int(entropyBytes * 8 / 32);
}

unsigned char sha256FirstByte(QByteArrayView bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), size_t(bytes.size()), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return digest[0];
}

// Bit `bit` (most significant first) of a byte buffer.
unsigned bitAt(const unsigned char *bytes, int bit)
{
    return (bytes[bit / 8] >> (7 - bit % 8)) & 1u;
}

void setBit(unsigned char *bytes, int bit, unsigned value)
{
    bytes[bit / 8] |= static_cast<unsigned char>(value << (7 - bit % 8));
}

struct WordLookup {
    unsigned index;
    bool found;
};

// Compares the word with every list word without stopping at a match: the
// length difference and the first 8 characters (a missing character counts
// as 0) decide, so the work does not depend on where, or whether, it is found.
WordLookup lookUp(const QString &typed)
{
    const QString word = typed.normalized(QString::NormalizationForm_KD);
    unsigned index = 0;
    unsigned matched = 0;
    for (unsigned i = 0; i < bip39EnglishWords.size(); ++i) {
        const std::string_view listWord = bip39EnglishWords[i];
        uint32_t difference = uint32_t(word.size()) ^ uint32_t(listWord.size());
        for (qsizetype k = 0; k < 8; ++k) {
            const uint32_t a = k < word.size() ? word[k].unicode() : 0;
            const uint32_t b = size_t(k) < listWord.size() ? uint8_t(listWord[size_t(k)]) : 0;
            difference |= a ^ b;
        }
        // isMatch is 1 only when difference is zero, because for any non-zero value either it or
        // its negation has the top bit set; the index is then merged in through a mask, with no
        // branch.
        const uint32_t isMatch = ((difference | (0u - difference)) >> 31) ^ 1u;
        index |= (0u - isMatch) & i;
        matched |= isMatch;
    }
    return {index, matched != 0};
}

} // namespace

QString bip39Encode(QByteArrayView entropy)
{
    const qsizetype length = entropy.size();
    if (length < 16 || length > 32 || length % 4 != 0)
        throw std::invalid_argument("BIP-39 entropy must be 16, 20, 24, 28 or 32 bytes");
    SecretBytes bits(length + 1);
    std::copy(entropy.begin(), entropy.end(), bits.data());
    // Only the top checksumBits of this appended byte are ever read, and the rest lies past the
    // last word.
    bits.data()[length] = sha256FirstByte(entropy);
    // For 16 bytes, (128 + 4) / 11 = 12 words; for 32 bytes, (256 + 8) / 11 = 24 words.
    const int wordCount = int((length * 8 + checksumBits(length)) / bitsPerWord);
    QStringList words;
    for (int w = 0; w < wordCount; ++w) {
        unsigned index = 0;
        for (int b = 0; b < bitsPerWord; ++b)
            index = (index << 1) | bitAt(bits.data(), w * bitsPerWord + b);
        words.append(QString::fromLatin1(bip39EnglishWords[index].data(), qsizetype(bip39EnglishWords[index].size())));
    }
    return words.join(QLatin1Char(' '));
}

SecretBytes bip39Decode(const QStringList &words)
{
    const qsizetype count = words.size();
    if (count < 12 || count > 24 || count % 3 != 0)
        throw Bip39FormatException(QStringLiteral("Expected 12, 15, 18, 21 or 24 words, got %1").arg(count));
    const int totalBits = int(count) * bitsPerWord;
    SecretBytes bits((totalBits + 7) / 8);
    std::optional<int> firstUnknown;
    for (int w = 0; w < count; ++w) {
        const WordLookup word = lookUp(words[w]);
        // An unknown word still writes index 0 and the loop goes on, so every word is looked up;
        // only the first unknown position, counted from 1, is reported.
        if (!word.found && !firstUnknown)
            firstUnknown = w + 1;
        for (int b = 0; b < bitsPerWord; ++b)
            setBit(bits.data(), w * bitsPerWord + b, (word.index >> (bitsPerWord - 1 - b)) & 1u);
    }
    if (firstUnknown)
        throw Bip39FormatException(notInListMessage, firstUnknown);

    // The checksum has count/3 bits: 12 words give 132 bits, 4 checksum bits and 16 entropy bytes;
    // 24 words give 264 bits, 8 bits and 32 bytes.
    const int checksumLength = int(count / 3);
    const int entropyBytes = (totalBits - checksumLength) / 8;
    SecretBytes entropy = SecretBytes::copyOf(bits.view().first(entropyBytes));
    unsigned checksum = 0;
    for (int b = 0; b < checksumLength; ++b)
        checksum = (checksum << 1) | bitAt(bits.data(), entropyBytes * 8 + b);
    // Keeps the digest's top checksumLength bits, shifted down to line up with the bits read back
    // from the words.
    const unsigned expected = unsigned(sha256FirstByte(entropy.view())) >> (8 - checksumLength);
    // A single branch on the combined difference: the comparison itself is constant-time.
    if ((checksum ^ expected) != 0)
        throw Bip39FormatException(QStringLiteral("Checksum does not match"));
    return entropy;
}

} // namespace kestrova
