#pragma once

#include "core/e2ee/secret_bytes.h"

#include <QString>

namespace kestrova {

// The master key written as the 24 BIP-39 words of its 32 bytes.

// A key of another length than 32 bytes throws std::invalid_argument.
QString mnemonicFromKey(const SecretBytes &key);
// The phrase as typed: white space at both ends and between words is free.
// Anything but 24 list words with a matching checksum throws
// E2eeFormatException with a sentence for the user. The key is not checked
// against anything here.
SecretBytes keyFromMnemonic(const QString &phrase);

} // namespace kestrova
