#pragma once

#include "core/e2ee/secret_bytes.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace kestrova {

// BIP-39 mnemonics with the English word list. The entropy itself is the
// payload (no seed is derived from it).

// 16, 20, 24, 28 or 32 bytes of entropy as 12 to 24 words joined by single
// spaces; other lengths throw std::invalid_argument.
QString bip39Encode(QByteArrayView entropy);
// Throws Bip39FormatException. Every word is looked up and the checksum
// compared in constant time, so the time taken does not tell which words
// were right.
SecretBytes bip39Decode(const QStringList &words);

} // namespace kestrova
